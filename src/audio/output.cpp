#include "output.h"

#include "audio.h"

#include "log.h"
#include "sdl.h"
#include "stream.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_timingMutex;
OutputTiming g_timing; // guarded by g_timingMutex
// Every device opened gets a number of its own, across Outputs: a queue change meant for one
// that went before it is not done to it.
std::atomic<std::uint32_t> g_devicesOpened{0};
} // namespace

OutputTiming outputTiming()
{
    std::lock_guard lock(g_timingMutex);
    return g_timing;
}

void setOutputTiming(const OutputTiming &timing)
{
    std::lock_guard lock(g_timingMutex);
    g_timing = timing;
}

// Shared between Output and its thread, which may outlive Output when a close never returns.
struct Output::Shared
{
    enum class State { Closed, Open, Down };

    const OutputTiming timing = outputTiming();

    std::mutex mutex;
    std::condition_variable cv;
    // ---- guarded by mutex
    bool quit = false;
    bool done = false; // the thread has closed its device and is leaving
    bool wanted = false;
    bool checking = false; // the device open is the start-up check's
    bool answered = false; // the start-up check is over; checkOk tells how it went
    bool checkOk = false;
    Clock::time_point idleSince;
    State state = State::Closed;
    Clock::duration retryDelay{};
    Clock::time_point retryAt;
    std::string name = "Tumblewick";
    // ---- any thread
    std::atomic<bool> lost{false};     // the open device reported itself gone
    std::atomic<bool> silenced{false}; // stop() gave up waiting: render must not run again
    std::atomic<int> rendering{0};     // device threads inside render just now
    std::atomic<bool> up{false};
    std::atomic<bool> held{false}; // the open device holds its sound (see AudioDevice::change)
    std::atomic<bool> changes{false}; // the open device can drop and hold
    std::atomic<Clock::rep> lastRender{0}; // when the open device last asked for a buffer
    std::atomic<std::size_t> rendered{0};  // and bytes it was given since it opened
    std::atomic<std::size_t> queued{std::size_t(kDeviceBufferFrames) * kDeviceFrameBytes};
    // Guards `device` against being closed while another thread hands it a change; held by the
    // thread only to put a device in or take it out, never while it opens or closes one.
    std::mutex deviceMutex;
    std::unique_ptr<AudioDevice> device;
    std::uint32_t deviceNumber = 0; // with deviceMutex held, as `device`
    // ---- the thread's own (begin()'s before the thread exists)
    DeviceFactory factory;
    AudioDevice::Render render;

    bool openDevice(const std::string &streamName)
    {
        auto d = factory ? factory() : nullptr;
        if (!d)
            return false;
        lost = false;
        lastRender = Clock::now().time_since_epoch().count();
        rendered = 0;
        AudioDevice *raw = d.get();
        const std::uint32_t number = g_devicesOpened.fetch_add(1) + 1;
        // The device thread takes no lock here: counted in and out of render, it lets stop()
        // know when render can no longer be running.
        const bool ok = d->open([this, raw, number](unsigned char *out, std::size_t bytes) {
            QueueChange change;
            rendering.fetch_add(1);
            if (bytes > 0) {
                lastRender.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
                rendered.fetch_add(bytes, std::memory_order_relaxed);
            }
            if (silenced.load() || !raw->alive()) {
                if (bytes > 0)
                    std::memset(out, 0, bytes);
                // Nothing is taken from the streams: their positions hold until a device is back.
                // Output's thread also looks for this on its own, in case the notify comes just
                // before it waits.
                if (!silenced.load() && !lost.exchange(true))
                    cv.notify_all();
            } else {
                change = render(out, bytes);
                if (change.device != number)
                    change = QueueChange{};
            }
            rendering.fetch_sub(1);
            return change;
        }, streamName);
        if (!ok)
            return false;
        queued = d->queuedBytes();
        changes = d->canChange();
        {
            std::lock_guard hold(deviceMutex);
            device = std::move(d);
            deviceNumber = number;
        }
        up = true;
        return true;
    }

    void closeDevice()
    {
        up = false;
        std::unique_ptr<AudioDevice> d;
        {
            std::lock_guard hold(deviceMutex);
            d = std::move(device);
            held = false;
            changes = false;
        }
        if (d)
            d->close();
    }

    // With mutex held, device open: whether it reported itself gone or has stopped asking for
    // buffers while something plays.
    bool failedLocked(Clock::time_point now)
    {
        if (lost)
            return true;
        // Watched once it has asked for more than its queue: a server fills that at the open and
        // may ask again only once its sink has woken from a suspend, which can take long.
        const Clock::time_point last{Clock::duration(lastRender.load())};
        if (wanted && !checking && rendered.load() > 2 * queued.load() && now - last > timing.stallLimit) {
            qCWarning(lcAudio, "audio device stopped asking for sound; reopening it");
            return true;
        }
        return false;
    }
};

Output::~Output()
{
    stop();
}

void Output::begin(DeviceFactory factory, AudioDevice::Render render, const std::string &streamName)
{
    if (m_shared)
        return;
    auto shared = std::make_shared<Shared>();
    if (!streamName.empty())
        shared->name = streamName;
    shared->factory = std::move(factory);
    shared->render = std::move(render);
    m_shared = shared;
    m_thread = std::thread(&Output::run, std::move(shared));
}

bool Output::start(DeviceFactory factory, AudioDevice::Render render, const std::string &streamName)
{
    if (!m_shared)
        begin(std::move(factory), std::move(render), streamName);
    bool ok = false;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cv.wait(lock, [this] { return m_shared->answered; });
        ok = m_shared->checkOk;
    }
    if (!ok) {
        m_thread.join();
        m_shared.reset();
    }
    return ok;
}

bool Output::stop()
{
    if (!m_shared)
        return true;
    bool finished = false;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->quit = true;
        m_shared->cv.notify_all();
        finished = m_shared->cv.wait_for(lock, m_shared->timing.stopDeadline,
                                         [this] { return m_shared->done; });
    }
    if (finished) {
        m_thread.join();
    } else {
        // A sound server that does not answer must not keep the program from ending. A device
        // thread that got into render before the silence holds no lock for long: wait it out,
        // so that whatever render uses may go once this returns.
        m_shared->silenced = true;
        while (m_shared->rendering.load() > 0)
            std::this_thread::yield();
        qCWarning(lcAudio, "audio device did not close within %lld ms; left behind",
                  static_cast<long long>(m_shared->timing.stopDeadline.count()));
        m_thread.detach();
    }
    m_shared.reset();
    return finished;
}

void Output::setWanted(bool wanted)
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->wanted == wanted)
        return;
    m_shared->wanted = wanted;
    if (!wanted)
        m_shared->idleSince = Clock::now();
    m_shared->cv.notify_all();
}

void Output::setStreamName(const std::string &name)
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->name = name.empty() ? std::string("Tumblewick") : name;
}

bool Output::change(const QueueChange &asked, const std::function<void(const QueueChange &)> &queue)
{
    if (!m_shared) {
        queue(QueueChange{});
        return false;
    }
    std::lock_guard hold(m_shared->deviceMutex);
    if (!m_shared->device || m_shared->lost) {
        queue(QueueChange{});
        return false;
    }
    QueueChange numbered = asked;
    numbered.device = m_shared->deviceNumber;
    const bool done = m_shared->device->change(numbered, queue);
    m_shared->held = done && (asked.hold || (m_shared->held && !asked.resume));
    return done;
}

void Output::withLocks(void (*fn)(void *), void *context)
{
    if (!m_shared) {
        fn(context);
        return;
    }
    std::lock_guard lock(m_shared->mutex);
    std::lock_guard device(m_shared->deviceMutex);
    fn(context);
}

bool Output::held() const
{
    return m_shared && m_shared->held.load();
}

bool Output::changes() const
{
    return m_shared && m_shared->changes.load();
}

std::size_t Output::queuedBytes() const
{
    return m_shared ? m_shared->queued.load() : std::size_t(kDeviceBufferFrames) * kDeviceFrameBytes;
}

bool Output::deviceOpen() const
{
    return m_shared && m_shared->up.load() && !m_shared->lost.load();
}

// Opens and closes devices outside the lock; waits on the condition with a deadline only while
// a close, a retry or the stall watch is due, so an idle player has no wake-ups at all.
void Output::run(std::shared_ptr<Shared> s)
{
    using State = Shared::State;
    std::unique_lock lock(s->mutex);
    const auto openNow = [&] {
        const std::string name = s->name;
        lock.unlock();
        const bool ok = s->openDevice(name);
        lock.lock();
        return ok;
    };
    const auto closeNow = [&] {
        lock.unlock();
        s->closeDevice();
        lock.lock();
    };
    // Opened to learn whether sound works; nothing plays yet, so it closes after the idle
    // spell has passed, which it already has, and SDL goes with it.
    s->checking = true;
    lock.unlock();
    bool probed = false;
    if (auto d = s->factory ? s->factory() : nullptr)
        probed = d->probe();
    lock.lock();
    const bool ok = probed || openNow();
    s->answered = true;
    s->checkOk = ok;
    s->cv.notify_all();
    if (!ok) {
        s->done = true;
        lock.unlock();
        unloadIdleSdl();
        sdlThreadDone();
        return;
    }
    s->state = probed ? State::Closed : State::Open;
    s->checking = !probed;
    s->idleSince = Clock::now() - s->timing.idleClose;
    while (!s->quit) {
        const auto now = Clock::now();
        switch (s->state) {
        case State::Open:
            if (s->failedLocked(now)) {
                closeNow();
                s->state = State::Down;
                s->retryDelay = s->timing.retryFirst;
                s->retryAt = Clock::now() + s->retryDelay;
            } else if (s->wanted) {
                s->checking = false;
                // The device thread tells of a loss without the lock (see openDevice); a device
                // that stalls tells nothing, so this also looks now and then.
                s->cv.wait_for(lock, s->timing.stallLimit);
            } else if (s->held) {
                // Paused with its sound kept by the device, which asks for nothing meanwhile:
                // kept open, so that the song goes on exactly where it was.
                s->cv.wait(lock);
            } else if (now >= s->idleSince + s->timing.idleClose) {
                closeNow();
                s->state = State::Closed;
                if (s->checking)
                    unloadIdleSdl(); // nothing has played: nothing needs it until something does
                s->checking = false;
            } else {
                s->cv.wait_until(lock, s->idleSince + s->timing.idleClose);
            }
            break;
        case State::Closed:
            if (!s->wanted) {
                s->cv.wait(lock);
            } else if (openNow()) {
                s->state = State::Open;
            } else {
                s->state = State::Down;
                s->retryDelay = s->timing.retryFirst;
                s->retryAt = Clock::now() + s->retryDelay;
            }
            break;
        case State::Down:
            if (!s->wanted) {
                s->state = State::Closed; // nothing plays: the next play tries again
            } else if (now < s->retryAt) {
                s->cv.wait_until(lock, s->retryAt);
            } else if (openNow()) {
                s->state = State::Open;
            } else {
                s->retryDelay = std::min<Clock::duration>(s->retryDelay * 2, s->timing.retryMax);
                s->retryAt = Clock::now() + s->retryDelay;
            }
            break;
        }
    }
    closeNow();
    s->done = true;
    s->cv.notify_all();
    lock.unlock();
    sdlThreadDone();
}

void twAudioPrepareProcess()
{
    // The client library takes client properties from the environment and the server gives
    // them to the client's streams.
    static std::once_flag once;
    std::call_once(once, [] {
        setenv("PULSE_PROP_application.icon_name", "tumblewick", 0);
        setenv("PULSE_PROP_media.role", "music", 0);
    });
}
