#pragma once
// The sound device: SDL2 audio at 44.1 kHz, stereo, 16-bit.
//
// The device runs its own thread, which calls the render function for every buffer it needs.
// That function must only copy audio that is already decoded: no decoding, no file I/O, no
// lock held for longer than a copy.

#include <SDL_audio.h>

#include <functional>

class SdlOutput
{
public:
    using Render = std::function<void(unsigned char *out, std::size_t bytes)>;

    SdlOutput() = default;
    ~SdlOutput();
    SdlOutput(const SdlOutput &) = delete;
    SdlOutput &operator=(const SdlOutput &) = delete;

    // Starts SDL audio and the default device; false when no device can be opened. The
    // device starts running at once, asking render for audio (silence when nothing plays).
    bool open(Render render);
    // Stops the device; once it returns, render is not called again.
    void close();
    bool isOpen() const { return m_device != 0; }
    // Bytes the device asks for at a time.
    std::size_t bufferBytes() const { return m_bufferBytes; }

private:
    static void callback(void *self, Uint8 *out, int bytes);

    SDL_AudioDeviceID m_device = 0;
    std::size_t m_bufferBytes = 0;
    Render m_render;
};
