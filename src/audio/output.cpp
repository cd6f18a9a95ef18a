#include "output.h"

#include "stream.h"

#include <SDL.h>

SdlOutput::~SdlOutput()
{
    close();
}

bool SdlOutput::open(Render render)
{
    if (m_device)
        return false;
    SDL_SetMainReady();
    // The program owns its signals; SDL must not install handlers for them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tumblewick");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;

    m_render = std::move(render);
    SDL_AudioSpec want = {};
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = kDeviceChannels;
    want.samples = 1024; // about 23 ms a buffer
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have = {};
    // No allowed changes: SDL converts for the hardware if it must, and our buffers stay in
    // the one format above.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_render = nullptr;
        return false;
    }
    m_bufferBytes = have.size;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlOutput::close()
{
    if (!m_device)
        return;
    SDL_CloseAudioDevice(m_device); // waits for the device thread to finish
    m_device = 0;
    m_render = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlOutput::callback(void *self, Uint8 *out, int bytes)
{
    static_cast<SdlOutput *>(self)->m_render(out, static_cast<std::size_t>(bytes));
}
