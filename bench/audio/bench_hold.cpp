// How long the device's buffer requests take while the window thread's side of the audio layer
// is held up: a device of this program's own asks for 1024 frames (23 ms) at real time, while
// a thread stands in for a window thread descheduled inside the layer, holding the locks its
// calls take for holdMs out of every 50 ms. Prints the render calls' median, 99th percentile
// and longest time, and how many took longer than 5 ms (a device with a short buffer misses
// its deadline there). Run by hand: bench_hold [seconds=10] [holdMs=15]

#include "audio.h"
#include "audio_testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_mutex;
std::vector<double> g_renderUs; // guarded by g_mutex

class PacedDevice final : public AudioDevice
{
public:
    ~PacedDevice() override { close(); }
    bool open(Render render, const std::string &) override
    {
        m_render = std::move(render);
        m_running = true;
        m_thread = std::thread([this] {
            std::vector<unsigned char> buffer(bufferBytes());
            Clock::time_point next = Clock::now();
            while (m_running) {
                const Clock::time_point t0 = Clock::now();
                m_render(buffer.data(), buffer.size());
                const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                {
                    std::lock_guard lock(g_mutex);
                    g_renderUs.push_back(us);
                }
                next += std::chrono::microseconds(1024 * 1000000LL / 44100);
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    bool alive() const override { return m_running; }
    void close() override
    {
        if (!m_thread.joinable())
            return;
        m_running = false;
        m_thread.join();
    }
    std::size_t bufferBytes() const override { return 4096; }

private:
    Render m_render;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    int holdMs = argc > 2 ? std::atoi(argv[2]) : 15;
    const std::string song = std::string(TW_FIXTURE_DIR) + "/cbr44s.mp3";
    twAudioSetDeviceFactory([] { return std::make_unique<PacedDevice>(); });
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "no output\n");
        return 1;
    }
    std::atomic<bool> done{false};
    std::thread hog([&] {
        while (!done) {
            if (holdMs > 0) {
                twAudioWithControlLocks([](void *ms) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(*static_cast<int *>(ms)));
                }, &holdMs);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50 - std::min(holdMs, 50)));
        }
        twAudioThreadDone();
    });
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        // A song after another, as the window plays them; its reads twelve times a second.
        const AudioHandle h = BASS_StreamCreateFile(false, song.c_str(), 0, 0, 0);
        BASS_ChannelPlay(h, false);
        while (Clock::now() < end && BASS_ChannelIsActive(h) == BASS_ACTIVE_PLAYING) {
            BASS_ChannelGetPosition(h, BASS_POS_BYTE);
            std::this_thread::sleep_for(std::chrono::milliseconds(83));
        }
        BASS_StreamFree(h);
    }
    done = true;
    hog.join();
    BASS_Free();
    std::vector<double> us;
    {
        std::lock_guard lock(g_mutex);
        us = g_renderUs;
    }
    const auto late = std::count_if(us.begin(), us.end(), [](double v) { return v > 5000; });
    std::printf("render calls %zu, hold %d ms of 50: median %.1f us, p99 %.1f us, max %.1f us, over 5 ms %ld\n",
                us.size(), holdMs, percentile(us, 0.5), percentile(us, 0.99),
                us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()), long(late));
    return 0;
}
