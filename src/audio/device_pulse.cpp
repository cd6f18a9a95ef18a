// The output device through the sound server's own client library (PulseAudio's protocol, which
// PipeWire serves too): unlike SDL's callback API it can drop what the server holds, so a seek,
// a pause or a stop is heard at once, and it asks the server for a long buffer refilled in
// large pieces, so the server wakes rarely.
//
// The library is opened at run time, as SDL is (sdl.h): a player that never plays maps none of
// it, and a system without it falls back to SDL.
//
// Between open and close the library is called on its loop's thread only, in its callbacks,
// which run with the loop's lock held: a transport change only wakes that thread (an eventfd it
// watches), and the drop or hold comes back from render. The lock that render runs under is
// taken elsewhere only by open, probe and close, on the output's own thread.

#include "output.h"

#include "audio.h"
#include "log.h"
#include "pulse_api.h"
#include "stream.h"

#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What the server keeps queued for us, and how much it asks for at a time: a long queue that a
// busy machine does not drain, refilled in large pieces, so that the server and this process
// wake about five times a second (three buffers queued, asked for one at a time: the server
// spent a fifth more on us). A seek, a stop or a pause does not wait for it: it is flushed or
// corked.
constexpr std::size_t kChunkBytes = std::size_t(kDeviceBufferFrames) * kDeviceFrameBytes;
constexpr std::size_t kQueueBytes = 5 * kChunkBytes; // some 464 ms
// How long an open waits for a server that accepted the connection to answer.
constexpr int kConnectTimeoutSeconds = 2;

class PulseDevice final : public AudioDevice
{
public:
    ~PulseDevice() override { close(); }

    bool open(Render render, const std::string &streamName) override
    {
        if (m_loop)
            return false;
        m_pa = pulseApi();
        if (!m_pa)
            return false;
        twAudioPrepareProcess();
        m_render = std::move(render);
        m_buffer.assign(kChunkBytes, 0);
        m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0) {
            qCWarning(lcAudio, "no eventfd for the sound server's loop");
            teardown();
            return false;
        }
        m_loop = m_pa->mainloopNew();
        if (!m_loop || m_pa->mainloopStart(m_loop) < 0) {
            teardown();
            return false;
        }
        m_pa->lock(m_loop);
        startDeadlineLocked();
        bool ok = connectLocked(streamName);
        endDeadlineLocked();
        if (ok) {
            pa_mainloop_api *api = m_pa->mainloopApi(m_loop);
            m_wake = api->io_new(api, m_wakeFd, PA_IO_EVENT_INPUT, &PulseDevice::woken, this);
            ok = m_wake != nullptr;
        }
        m_pa->unlock(m_loop);
        if (!ok) {
            teardown();
            return false;
        }
        return true;
    }

    // A server answers: connected, and let go again.
    bool probe() override
    {
        m_pa = pulseApi();
        if (!m_pa || m_loop)
            return false;
        twAudioPrepareProcess();
        m_loop = m_pa->mainloopNew();
        bool ok = m_loop && m_pa->mainloopStart(m_loop) >= 0;
        if (ok) {
            m_pa->lock(m_loop);
            startDeadlineLocked();
            ok = connectContextLocked();
            endDeadlineLocked();
            m_pa->unlock(m_loop);
        }
        teardown();
        return ok;
    }

    bool alive() const override { return m_loop && !m_failed.load(); }

    void close() override { teardown(); }

    std::size_t bufferBytes() const override { return kChunkBytes; }
    std::size_t queuedBytes() const override { return kQueueBytes; }
    bool canChange() const override { return true; }

    // The loop's thread does it, woken here: no lock, no call into the library.
    bool change(const QueueChange &asked, const std::function<void(const QueueChange &)> &queue) override
    {
        if (!m_ready.load() || m_failed.load()) {
            queue(QueueChange{});
            return false;
        }
        queue(asked);
        if (asked.any()) {
            const std::uint64_t one = 1;
            // Full only after 2^64 - 2 wakes not yet read: the loop wakes anyway.
            [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
        }
        return true;
    }

    // The open gave up on a server that would not answer (one stopped, or hung).
    bool timedOut() const { return m_timedOut; }

private:
    // A server that accepts the connection but never answers (stopped, hung) would keep the
    // open waiting for good: the open gives up after kConnectTimeoutSeconds.
    void startDeadlineLocked()
    {
        timeval tv;
        gettimeofday(&tv, nullptr);
        tv.tv_sec += kConnectTimeoutSeconds;
        pa_mainloop_api *api = m_pa->mainloopApi(m_loop);
        m_timedOut = false;
        m_deadline = api->time_new(api, &tv, &PulseDevice::deadlinePassed, this);
    }

    void endDeadlineLocked()
    {
        if (m_deadline)
            m_pa->mainloopApi(m_loop)->time_free(m_deadline);
        m_deadline = nullptr;
    }

    static void deadlinePassed(pa_mainloop_api *, pa_time_event *, const timeval *, void *self)
    {
        auto *d = static_cast<PulseDevice *>(self);
        d->m_timedOut = true;
        d->m_pa->signal(d->m_loop, 0);
    }

    bool connectContextLocked()
    {
        pa_proplist *props = m_pa->proplistNew();
        m_pa->proplistSets(props, PA_PROP_APPLICATION_NAME, "Tumblewick");
        m_pa->proplistSets(props, PA_PROP_APPLICATION_ID, "tumblewick");
        const char *icon = std::getenv("PULSE_PROP_application.icon_name");
        m_pa->proplistSets(props, PA_PROP_APPLICATION_ICON_NAME, icon && *icon ? icon : "tumblewick");
        m_context = m_pa->contextNew(m_pa->mainloopApi(m_loop), "Tumblewick", props);
        m_pa->proplistFree(props);
        if (!m_context)
            return false;
        m_pa->contextSetStateCallback(m_context, &PulseDevice::contextState, this);
        // No autospawn: where no server runs, SDL's other drivers are tried instead.
        if (m_pa->contextConnect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        for (;;) {
            const pa_context_state_t state = m_pa->contextGetState(m_context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                qCInfo(lcAudio, "no sound server answers: %s",
                       m_pa->strerror(m_pa->contextErrno(m_context)));
                return false;
            }
            if (m_timedOut) {
                qCWarning(lcAudio, "the sound server took too long to answer");
                return false;
            }
            m_pa->wait(m_loop);
        }
    }

    bool connectLocked(const std::string &streamName)
    {
        if (!connectContextLocked())
            return false;
        const pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(kDeviceRate),
                                  std::uint8_t(kDeviceChannels)};
        pa_proplist *streamProps = m_pa->proplistNew();
        const char *role = std::getenv("PULSE_PROP_media.role");
        m_pa->proplistSets(streamProps, PA_PROP_MEDIA_ROLE, role && *role ? role : "music");
        m_pa->proplistSets(streamProps, PA_PROP_MEDIA_NAME, streamName.c_str());
        m_stream = m_pa->streamNew(m_context, streamName.c_str(), &spec, nullptr, streamProps);
        m_pa->proplistFree(streamProps);
        if (!m_stream)
            return false;
        m_pa->streamSetStateCallback(m_stream, &PulseDevice::streamState, this);
        m_pa->streamSetWriteCallback(m_stream, &PulseDevice::writeRequest, this);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(kQueueBytes);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(2 * kChunkBytes);
        attr.fragsize = std::uint32_t(-1);
        // Without PA_STREAM_ADJUST_LATENCY the sink keeps the latency the queue leaves it (the
        // queue less two requests, one buffer) rather than half the queue: it wakes less often,
        // and the server spends less on us. A flush rewinds the sink either way.
        if (m_pa->streamConnect(m_stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = m_pa->streamGetState(m_stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state)) {
                qCWarning(lcAudio, "sound server refused the stream: %s",
                          m_pa->strerror(m_pa->contextErrno(m_context)));
                return false;
            }
            if (m_timedOut) {
                qCWarning(lcAudio, "the sound server took too long to open the stream");
                return false;
            }
            m_pa->wait(m_loop);
        }
    }

    void teardown()
    {
        m_ready = false;
        if (!m_loop) {
            closeWakeFd();
            return;
        }
        m_pa->lock(m_loop);
        endDeadlineLocked();
        if (m_wake) {
            m_pa->mainloopApi(m_loop)->io_free(m_wake);
            m_wake = nullptr;
        }
        if (m_stream) {
            m_pa->streamSetWriteCallback(m_stream, nullptr, nullptr);
            m_pa->streamSetStateCallback(m_stream, nullptr, nullptr);
            m_pa->streamDisconnect(m_stream);
            m_pa->streamUnref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            m_pa->contextSetStateCallback(m_context, nullptr, nullptr);
            m_pa->contextDisconnect(m_context);
            m_pa->contextUnref(m_context);
            m_context = nullptr;
        }
        m_pa->unlock(m_loop);
        m_pa->mainloopStop(m_loop); // joins the loop's thread: no callback runs from here on
        m_pa->mainloopFree(m_loop);
        m_loop = nullptr;
        m_render = nullptr;
        closeWakeFd();
    }

    void closeWakeFd()
    {
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_wakeFd = -1;
    }

    // ---- On the loop's thread, with its lock held.
    static void contextState(pa_context *context, void *self)
    {
        auto *d = static_cast<PulseDevice *>(self);
        if (!PA_CONTEXT_IS_GOOD(d->m_pa->contextGetState(context)))
            d->m_failed = true;
        d->m_pa->signal(d->m_loop, 0);
    }

    static void streamState(pa_stream *stream, void *self)
    {
        auto *d = static_cast<PulseDevice *>(self);
        const pa_stream_state_t state = d->m_pa->streamGetState(stream);
        d->m_ready = state == PA_STREAM_READY;
        if (!PA_STREAM_IS_GOOD(state))
            d->m_failed = true;
        d->m_pa->signal(d->m_loop, 0);
    }

    // What the transport changes applied ask of the queue, before anything rendered after them
    // is written: a seek's drop takes none of the new place's sound, and leaves none of the old.
    // The requests go out without waiting for the server's answer.
    void changeQueue(const QueueChange &c)
    {
        if (!c.any() || !m_stream || m_pa->streamGetState(m_stream) != PA_STREAM_READY)
            return;
        const auto send = [&](pa_operation *op) {
            if (op)
                m_pa->operationUnref(op);
            else
                qCWarning(lcAudio, "the sound server's stream took no cork or flush");
        };
        if (c.hold)
            send(m_pa->streamCork(m_stream, 1, nullptr, nullptr));
        if (c.drop)
            send(m_pa->streamFlush(m_stream, nullptr, nullptr));
        if (c.resume)
            send(m_pa->streamCork(m_stream, 0, nullptr, nullptr));
    }

    // Woken by change: the commands that came are applied now, not at the next write request,
    // which a held stream or a long queue may keep from coming for a while.
    static void woken(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *self)
    {
        auto *d = static_cast<PulseDevice *>(self);
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
        d->changeQueue(d->m_render(nullptr, 0));
    }

    // The server asks for bytes: given in pieces of at most one buffer, each rendered as the
    // other devices render theirs.
    static void writeRequest(pa_stream *stream, std::size_t bytes, void *self)
    {
        auto *d = static_cast<PulseDevice *>(self);
        while (bytes >= std::size_t(kDeviceFrameBytes)) {
            std::size_t n = std::min(bytes, kChunkBytes);
            n -= n % kDeviceFrameBytes;
            d->changeQueue(d->m_render(d->m_buffer.data(), n));
            if (d->m_pa->streamWrite(stream, d->m_buffer.data(), n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                d->m_failed = true;
                return;
            }
            bytes -= n;
        }
    }

    const PulseApi *m_pa = nullptr;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_ready{false}; // the stream takes writes, corks and flushes
    int m_wakeFd = -1;
    pa_io_event *m_wake = nullptr;
    pa_time_event *m_deadline = nullptr;
    bool m_timedOut = false; // with the loop's lock held
    Render m_render;
    std::vector<unsigned char> m_buffer;
};

// Tries the server first, then SDL, until a server has answered once.
class SystemDevice final : public AudioDevice
{
public:
    bool open(Render render, const std::string &streamName) override
    {
        const char *driver = std::getenv("SDL_AUDIODRIVER");
        // Kept here before it opens: render asks whether the device is alive from the start.
        if (!driver || !*driver) {
            auto pulse = std::make_unique<PulseDevice>();
            PulseDevice *raw = pulse.get();
            m_device = std::move(pulse);
            if (m_device->open(render, streamName)) {
                serverAnswered = true;
                return true;
            }
            const bool hung = raw->timedOut();
            m_device.reset();
            // It died: wait for it rather than play past it. One that hangs would hang SDL too.
            if (serverAnswered || hung)
                return false;
        }
        m_device = makeSdlDevice();
        if (m_device->open(std::move(render), streamName))
            return true;
        m_device.reset();
        return false;
    }
    bool alive() const override { return m_device && m_device->alive(); }
    void close() override
    {
        if (m_device)
            m_device->close();
    }
    std::size_t bufferBytes() const override { return m_device ? m_device->bufferBytes() : 0; }
    std::size_t queuedBytes() const override { return m_device ? m_device->queuedBytes() : 0; }
    bool canChange() const override { return m_device && m_device->canChange(); }
    bool probe() override
    {
        const char *driver = std::getenv("SDL_AUDIODRIVER");
        if (driver && *driver)
            return false; // SDL's open tells
        PulseDevice pulse;
        if (!pulse.probe())
            return false; // nor does a server that would not answer in time
        serverAnswered = true;
        return true;
    }
    bool change(const QueueChange &asked, const std::function<void(const QueueChange &)> &queue) override
    {
        if (!m_device) {
            queue(QueueChange{});
            return false;
        }
        return m_device->change(asked, queue);
    }

private:
    static inline std::atomic<bool> serverAnswered{false};
    std::unique_ptr<AudioDevice> m_device;
};

} // namespace

std::unique_ptr<AudioDevice> makePulseDevice()
{
    return std::make_unique<PulseDevice>();
}

std::unique_ptr<AudioDevice> makeSystemDevice()
{
    return std::make_unique<SystemDevice>();
}
