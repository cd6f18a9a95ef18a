// The output device through SDL: every system SDL knows, and the drivers tests pick with
// SDL_AUDIODRIVER (dummy, disk).

#include "output.h"

#include "audio.h"
#include "log.h"
#include "sdl.h"
#include "stream.h"

namespace {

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

    // SDL's callback API has no way to drop or hold what it and the server below it have, and
    // the engine hands its changes to the callback without a lock: queue runs alone, and SDL's
    // device lock (which SDL holds around every callback) is not taken.
    bool change(const QueueChange &, const std::function<void(const QueueChange &)> &queue) override
    {
        queue(QueueChange{});
        return false;
    }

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
