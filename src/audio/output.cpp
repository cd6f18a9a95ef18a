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

// How soon Output's thread notices a lost device whose news it missed.
constexpr std::chrono::milliseconds kLostCheck{250};

class SdlDevice final : public AudioDevice
{
public:
    ~SdlDevice() override { close(); }

    bool open(Render render, const std::string &streamName) override
    {
        if (m_device)
            return false;
        const SdlApi *sdl = acquireSdl();
        if (!sdl)
            return false;
        sdl->SetMainReady();
        // The program owns its signals; SDL must not install handlers for them.
        sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tumblewick");
        sdl->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, streamName.c_str());
        sdl->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "music");
        // SDL has no hint for the icon, and its PulseAudio backend passes no role: those come
        // from the environment (see twAudioPrepareProcess).
        twAudioPrepareProcess();
        // A fresh start of the subsystem each time: after a sound server died, SDL's old
        // connection to it never works again.
        if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            qCWarning(lcAudio, "audio subsystem failed to start: %s", sdl->GetError());
            releaseSdl();
            return false;
        }
        m_render = std::move(render);
        SDL_AudioSpec want = {};
        want.freq = kDeviceRate;
        want.format = AUDIO_S16SYS;
        want.channels = kDeviceChannels;
        want.samples = kDeviceBufferFrames;
        want.callback = &SdlDevice::callback;
        want.userdata = this;
        SDL_AudioSpec have = {};
        // No allowed changes: SDL converts for the hardware if it must, and our buffers stay in
        // the one format above.
        m_device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            qCWarning(lcAudio, "audio device failed to open: %s", sdl->GetError());
            sdl->QuitSubSystem(SDL_INIT_AUDIO);
            releaseSdl();
            m_render = nullptr;
            return false;
        }
        m_sdl = sdl;
        m_bufferBytes = have.size;
        sdl->PauseAudioDevice(m_device, 0);
        return true;
    }

    // SDL marks a device it lost (removed, server gone) as stopped; we never pause ours.
    bool alive() const override
    {
        return m_device != 0 && m_sdl->GetAudioDeviceStatus(m_device) != SDL_AUDIO_STOPPED;
    }

    void close() override
    {
        if (!m_device)
            return;
        m_sdl->CloseAudioDevice(m_device); // waits for the device thread to finish
        m_device = 0;
        m_render = nullptr;
        m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
        m_sdl = nullptr;
        releaseSdl();
    }

    std::size_t bufferBytes() const override { return m_bufferBytes; }

private:
    static void callback(void *self, Uint8 *out, int bytes)
    {
        static_cast<SdlDevice *>(self)->m_render(out, static_cast<std::size_t>(bytes));
    }

    const SdlApi *m_sdl = nullptr; // held while a device is open
    SDL_AudioDeviceID m_device = 0;
    std::size_t m_bufferBytes = 0;
    Render m_render;
};

} // namespace

std::unique_ptr<AudioDevice> makeSdlDevice()
{
    return std::make_unique<SdlDevice>();
}

namespace {
std::mutex g_timingMutex;
OutputTiming g_timing; // guarded by g_timingMutex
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
    // ---- the thread's own (start()'s before the thread exists)
    DeviceFactory factory;
    AudioDevice::Render render;
    std::unique_ptr<AudioDevice> device;

    bool openDevice(const std::string &streamName)
    {
        auto d = factory ? factory() : nullptr;
        if (!d)
            return false;
        lost = false;
        AudioDevice *raw = d.get();
        // The device thread takes no lock here: counted in and out of render, it lets stop()
        // know when render can no longer be running.
        const bool ok = d->open([this, raw](unsigned char *out, std::size_t bytes) {
            rendering.fetch_add(1);
            if (silenced.load() || !raw->alive()) {
                std::memset(out, 0, bytes);
                // Nothing is taken from the streams: their positions hold until a device is back.
                // Output's thread also looks for this on its own, in case the notify comes just
                // before it waits.
                if (!silenced.load() && !lost.exchange(true))
                    cv.notify_all();
            } else {
                render(out, bytes);
            }
            rendering.fetch_sub(1);
        }, streamName);
        if (!ok)
            return false;
        device = std::move(d);
        up = true;
        return true;
    }

    void closeDevice()
    {
        up = false;
        if (device)
            device->close();
        device.reset();
    }
};

Output::~Output()
{
    stop();
}

bool Output::start(DeviceFactory factory, AudioDevice::Render render, const std::string &streamName)
{
    if (m_shared)
        return false;
    auto shared = std::make_shared<Shared>();
    if (!streamName.empty())
        shared->name = streamName;
    shared->factory = std::move(factory);
    shared->render = std::move(render);
    // Opened to learn whether sound works; nothing plays yet, so it closes at once (on the
    // thread: a close waits for the device's next buffer), and SDL goes with it. All set before
    // the device runs.
    shared->state = Shared::State::Open;
    shared->idleSince = Clock::now() - shared->timing.idleClose;
    shared->checking = true;
    m_shared = shared;
    if (!shared->openDevice(shared->name)) {
        m_shared.reset();
        unloadIdleSdl();
        return false;
    }
    sdlThreadDone(); // the caller may be a thread that ends soon
    m_thread = std::thread(&Output::run, std::move(shared));
    return true;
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

bool Output::deviceOpen() const
{
    return m_shared && m_shared->up.load() && !m_shared->lost.load();
}

// Opens and closes devices outside the lock; waits on the condition with a deadline only while
// a close or a retry is due, so an idle player has no wake-ups at all.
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
    while (!s->quit) {
        const auto now = Clock::now();
        switch (s->state) {
        case State::Open:
            if (s->lost) {
                closeNow();
                s->state = State::Down;
                s->retryDelay = s->timing.retryFirst;
                s->retryAt = Clock::now() + s->retryDelay;
            } else if (s->wanted) {
                s->checking = false;
                // Bounded: the device thread tells of a loss without the lock (see openDevice).
                s->cv.wait_for(lock, kLostCheck);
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
