// A minimal player over the audio layer for the sound-server benchmark (bench/pulse/run.sh):
// the same output path as the program, without the windows.
//   pulse_player play FILE [S]  plays FILE to its end, prints "ended", idles S seconds (1 by
//                               default), then releases the output
//   pulse_player idle SECONDS   starts the output and plays nothing
//   pulse_player trace FILE     plays FILE, printing "ms position device-open" every 100 ms
//   pulse_player hold FILE      plays FILE until a line arrives on stdin, then releases the
//                               output and prints how long that took
//   pulse_player control FILE   plays FILE and takes commands from stdin, one a line:
//                               "seek SECONDS", "pause", "stop", "play", "quit"

#include "audio.h"
#include "audio_testing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Names the stream after the file, as the program names it after the song's title.
AudioHandle openAndPlay(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    twAudioSetStreamName(slash ? slash + 1 : path);
    const AudioHandle h = BASS_StreamCreateFile(false, path, 0, 0, 0);
    if (!h || !BASS_ChannelPlay(h, false)) {
        std::fprintf(stderr, "cannot play %s\n", path);
        std::exit(2);
    }
    return h;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const auto t0 = Clock::now();
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "no audio output\n");
        return 1;
    }
    std::printf("init_ms %lld\n", msSince(t0));
    std::fflush(stdout);
    if (mode == "idle") {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
    } else if (mode == "play" || mode == "trace") {
        const AudioHandle h = openAndPlay(argv[2]);
        while (BASS_ChannelIsActive(h) == BASS_ACTIVE_PLAYING) {
            std::this_thread::sleep_for(std::chrono::milliseconds(mode == "trace" ? 100 : 20));
            if (mode == "trace") {
                std::printf("%lld %llu %d\n", msSince(t0),
                            (unsigned long long)BASS_ChannelGetPosition(h, BASS_POS_BYTE),
                            twAudioDeviceOpen() ? 1 : 0);
                std::fflush(stdout);
            }
        }
        std::printf("ended %lld\n", msSince(t0));
        std::fflush(stdout);
        const double idle = argc > 3 ? std::atof(argv[3]) : 1.0; // what the server queued plays
        std::this_thread::sleep_for(std::chrono::milliseconds(int(idle * 1000)));
    } else if (mode == "hold") {
        openAndPlay(argv[2]);
        std::string line;
        std::getline(std::cin, line);
        const auto t1 = Clock::now();
        BASS_Free();
        std::printf("free_ms %lld\n", msSince(t1));
        std::fflush(stdout);
        return 0;
    } else if (mode == "control") {
        const AudioHandle h = openAndPlay(argv[2]);
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
            if (line.rfind("seek ", 0) == 0) {
                const double at = std::atof(line.c_str() + 5);
                BASS_ChannelSetPosition(h, std::uint64_t(at * 44100) * 4, BASS_POS_BYTE);
            } else if (line == "pause") {
                BASS_ChannelPause(h);
            } else if (line == "stop") {
                BASS_ChannelStop(h);
            } else if (line == "play") {
                BASS_ChannelPlay(h, false);
            }
        }
    } else {
        return 2;
    }
    BASS_Free();
    return 0;
}
