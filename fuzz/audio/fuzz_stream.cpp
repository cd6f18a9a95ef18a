// Feeds arbitrary bytes, written to a file, through what the player does with a song: a save's
// measurement, open, measure, decode to the end, seek, decode again, free. Checks the layer's
// own promises on the way: the measurement is the stream's length, positions and amounts never
// exceed it, a seek lands where asked, handles die.
#include "audio.h"
#include "audio_testing.h"

#include <mpg123.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_path;
int g_fd = -1;

[[noreturn]] void fail(const char *what, unsigned long long a = 0, unsigned long long b = 0)
{
    std::fprintf(stderr, "audio fuzz: %s (%llu, %llu)\n", what, a, b);
    std::abort();
}

void countBytes(const unsigned char *, std::size_t bytes, void *context)
{
    *static_cast<std::uint64_t *>(context) += bytes;
}

// A file joined from parts at different rates counts every part's samples alike in bytes, and
// each at its own rate in seconds; each part converted may end a frame beyond its exact time.
// The parts, by plain libmpg123.
int g_parts = 1;

int partsOf(const std::string &path)
{
    mpg123_handle *h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    int parts = 0;
    long last = 0;
    if (mpg123_open(h, path.c_str()) == MPG123_OK) {
        unsigned char buffer[16384];
        for (int rc = MPG123_NEW_FORMAT;;) {
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(h, &rate, &channels, &encoding);
                parts += rate != last;
                last = rate;
            }
            size_t done = 0;
            rc = mpg123_read(h, buffer, sizeof buffer, &done);
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && !(rc == MPG123_ERR && done > 0))
                break;
        }
    }
    mpg123_delete(h);
    return parts > 0 ? parts : 1;
}

// Most device bytes the stream from byte `from` to byte `to` may give once converted to
// 44.1 kHz stereo: its time, and a frame for each part.
std::uint64_t deviceBound(AudioHandle h, std::uint64_t from, std::uint64_t to)
{
    const double start = BASS_ChannelBytes2Seconds(h, from);
    const double end = BASS_ChannelBytes2Seconds(h, to);
    if (start < 0 || end < start)
        fail("seconds of a live handle");
    return (std::uint64_t(std::ceil((end - start) * 44100.0)) + std::uint64_t(g_parts)) * 4;
}

std::uint64_t renderRest(AudioHandle h)
{
    std::uint64_t counted = 0;
    const std::uint64_t total = twAudioRenderToEnd(h, &countBytes, &counted);
    if (total == kAudioFailed64)
        fail("render of a stopped stream failed");
    if (total != counted)
        fail("render total differs from what reached the sink", total, counted);
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Nothing may reach a real sound card while fuzzing.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tw-fuzz-audio-XXXXXX";
    g_fd = mkstemp(pattern.data());
    if (g_fd < 0)
        fail("cannot create the temporary file");
    g_path = pattern;
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
        fail("BASS_Init on the dummy driver");
    std::atexit([] {
        BASS_Free();
        unlink(g_path.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != ssize_t(size))
        fail("cannot write the temporary file");

    // A save's measurement first, with nothing remembered: it must agree with the stream's.
    twAudioForgetLengths();
    const double probed = twAudioFileSeconds(g_path.c_str());

    const AudioHandle h = BASS_StreamCreateFile(false, g_path.c_str(), 0, 0, 0);
    if (h == 0) {
        if (probed >= 0)
            fail("a file that does not open was measured");
        return 0;
    }

    g_parts = partsOf(g_path);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    if (length == kAudioFailed64 || length == 0)
        fail("an open stream has no length", length);
    if (probed != BASS_ChannelBytes2Seconds(h, length))
        fail("the measured length differs from the stream's", std::uint64_t(probed * 1e6),
             std::uint64_t(BASS_ChannelBytes2Seconds(h, length) * 1e6));
    if (BASS_ChannelGetPosition(h, BASS_POS_BYTE) != 0)
        fail("a new stream does not start at 0");
    const std::uint64_t bound = deviceBound(h, 0, length);

    const std::uint64_t whole = renderRest(h);
    if (whole > bound)
        fail("decoding gave more than the length", whole, bound);
    if (BASS_ChannelIsActive(h) != BASS_ACTIVE_STOPPED)
        fail("a stream played to its end is not stopped");
    if (BASS_ChannelGetPosition(h, BASS_POS_BYTE) != length)
        fail("a stream played to its end is not at its end", BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);

    if (BASS_ChannelSetPosition(h, length + 1, BASS_POS_BYTE))
        fail("seek past the end succeeded");

    // Somewhere inside, chosen by the input so the fuzzer can steer it.
    std::uint64_t pick = 0;
    for (size_t i = 0; i < size && i < 8; ++i)
        pick = pick << 8 | data[size - 1 - i];
    const std::uint64_t target = pick % (length + 1);
    if (BASS_ChannelSetPosition(h, target, BASS_POS_BYTE)) {
        const std::uint64_t at = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        if (at > target || target - at >= 4)
            fail("seek landed elsewhere", at, target);
        const std::uint64_t rest = renderRest(h);
        if (rest > deviceBound(h, at, length))
            fail("decoding after a seek gave more than what was left", rest, length - at);
        if (BASS_ChannelGetPosition(h, BASS_POS_BYTE) != length)
            fail("after a seek, playing on did not end at the end");
    }

    if (!BASS_StreamFree(h))
        fail("free of a live handle failed");
    if (BASS_StreamFree(h) || BASS_ChannelGetLength(h, BASS_POS_BYTE) != kAudioFailed64)
        fail("a freed handle still acts");
    return 0;
}
