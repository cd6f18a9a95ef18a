#pragma once
// A silent device for the window tests: it asks for a 4096-frame buffer every 92.9 ms, the real
// pace of SDL's dummy driver, but closes at once. SDL's close waits two buffers for a drain that
// a silent device does not need, and the window tests open and close the device at every case.
// Installed by Windows4 where the tests ask for SDL's dummy driver; a test that names another
// driver (disk, to read the bytes sent) gets SDL itself.

#include "audio_testing.h"
#include "output.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PacedDevice final : public AudioDevice
{
public:
    ~PacedDevice() override { close(); }

    bool open(Render render, const std::string &) override
    {
        if (m_thread.joinable())
            return false;
        m_render = std::move(render);
        m_running = true;
        m_thread = std::thread([this] {
            std::vector<unsigned char> buffer(bufferBytes());
            const auto period = std::chrono::nanoseconds(std::int64_t(kDeviceBufferFrames) * 1000000000 / 44100);
            auto next = std::chrono::steady_clock::now();
            std::unique_lock lock(m_mutex);
            while (m_running) {
                m_render(buffer.data(), buffer.size());
                next += period;
                m_wake.wait_until(lock, next, [this] { return !m_running; });
            }
        });
        return true;
    }
    bool alive() const override { return true; }
    void close() override
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_wake.notify_all();
        m_thread.join();
        m_render = nullptr;
    }
    std::size_t bufferBytes() const override { return std::size_t(kDeviceBufferFrames) * 4; }
    // Render runs under the same lock, so queue never meets it halfway.
    bool change(const QueueChange &, const std::function<void(const QueueChange &)> &queue) override
    {
        std::lock_guard lock(m_mutex);
        queue(QueueChange{});
        return false;
    }

    // The device every BASS_Init from now on gets: this one for SDL's dummy driver, else the
    // player's own choice.
    static void installForDriver()
    {
        if (qgetenv("SDL_AUDIODRIVER") == "dummy")
            twAudioSetDeviceFactory([] { return std::make_unique<PacedDevice>(); });
        else
            twAudioSetDeviceFactory({});
    }

private:
    Render m_render;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    std::thread m_thread;
};
