// Figures for the audio layer: the player's length probe (create, length, free) over 1000
// LAME-tagged files, the start of a 48 MB MP3 without a length tag (probe, then the stream
// that plays), and the CPU cost of decoding a second of audio through the layer's own
// output path, each against plain libmpg123 doing the same; what the resampler adds to a
// 48 kHz file, and what playing one costs against the same audio at 44.1 kHz.

#include "audio.h"
#include "audio_testing.h"
#include "resampler.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string readFile(const std::string &path)
{
    std::string data;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            data.append(buffer, n);
        std::fclose(f);
    }
    return data;
}

mpg123_handle *plainOpen(const std::string &path)
{
    int err = 0;
    mpg123_handle *h = mpg123_new(nullptr, &err);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(h, path.c_str()) != MPG123_OK
        || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

// Decodes to the end; returns bytes of 16-bit PCM.
std::uint64_t plainDecode(mpg123_handle *h)
{
    static unsigned char buffer[16384];
    std::uint64_t total = 0;
    for (;;) {
        size_t done = 0;
        const int rc = mpg123_read(h, buffer, sizeof buffer, &done);
        total += done;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
            return total;
    }
}

struct DecodeCost
{
    double layer = 0; // CPU seconds per second of audio
    double plain = 0;
};

// Each side decodes the same file `rounds` times, interleaved so that both see the same
// machine; the fastest round counts, as the one least disturbed by other work on a shared
// machine. Opening (and any scan) is not part of the figure.
DecodeCost decodeCost(const std::string &path, int rounds)
{
    std::vector<double> layer, plain;
    for (int i = 0; i < rounds; ++i) {
        mpg123_handle *h = plainOpen(path);
        if (!h)
            return {};
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(h, &rate, &channels, &encoding);
        double t = threadSeconds();
        const std::uint64_t bytes = plainDecode(h);
        plain.push_back((threadSeconds() - t) / (double(bytes) / (rate * channels * 2)));
        mpg123_delete(h);

        const AudioHandle a = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
        if (!a)
            return {};
        const double seconds = BASS_ChannelBytes2Seconds(a, BASS_ChannelGetLength(a, BASS_POS_BYTE));
        t = threadSeconds();
        twAudioRenderToEnd(a, nullptr, nullptr);
        layer.push_back((threadSeconds() - t) / seconds);
        BASS_StreamFree(a);
    }
    return {*std::min_element(layer.begin(), layer.end()), *std::min_element(plain.begin(), plain.end())};
}

// The resampler alone on a whole decoded file (as the layer feeds it, a frame at a time), as
// a share of that file's plain decode; the fastest of `rounds`.
double resampleShare(const std::string &path, int rounds)
{
    mpg123_handle *h = plainOpen(path);
    if (!h)
        return 0;
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(h, &rate, &channels, &encoding);
    std::vector<std::int16_t> pcm;
    for (;;) {
        std::int16_t buffer[8192];
        size_t done = 0;
        const int rc = mpg123_read(h, buffer, sizeof buffer, &done);
        pcm.insert(pcm.end(), buffer, buffer + done / 2);
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
            break;
    }
    mpg123_delete(h);
    std::vector<double> share;
    std::vector<std::int16_t> out;
    const std::size_t frames = pcm.size() / std::size_t(channels);
    for (int i = 0; i < rounds; ++i) {
        h = plainOpen(path);
        double t = threadSeconds();
        plainDecode(h);
        const double decode = threadSeconds() - t;
        mpg123_delete(h);
        t = threadSeconds();
        Resampler resampler(int(rate), 44100, channels);
        for (std::size_t at = 0; at < frames; at += 1152) {
            out.clear();
            resampler.put(pcm.data() + at * std::size_t(channels), std::min<std::size_t>(1152, frames - at), out);
        }
        out.clear();
        resampler.flush(out);
        share.push_back((threadSeconds() - t) / decode);
    }
    return *std::min_element(share.begin(), share.end());
}

// The whole process's CPU per second while a file plays on the device in real time (decode,
// resampling, the device's thread and the output's), the better of two 3 s spells.
double playingCost(const std::string &path)
{
    std::vector<double> cost;
    for (int round = 0; round < 2; ++round) {
        const AudioHandle h = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
        if (!h || !BASS_ChannelPlay(h, false))
            return 0;
        timespec pause{0, 500 * 1000 * 1000};
        nanosleep(&pause, nullptr); // past the start and its prefill
        timespec a{}, b{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        const double t = wallSeconds();
        timespec spell{3, 0};
        nanosleep(&spell, nullptr);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        cost.push_back((double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9) / (wallSeconds() - t));
        BASS_StreamFree(h);
    }
    return *std::min_element(cost.begin(), cost.end());
}

// A new modification time: the file counts as changed and must be measured afresh.
void touch(const std::string &path, int step)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + step, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct BigStart
{
    double layer = 0; // wall seconds: probe + start, median
    double plain = 0; // plain libmpg123 (its own file reading): open + scan, twice
    double mb = 0;
};

// What a song start does with a file that has no length tag: the total-time probe, then the
// stream that plays it.
BigStart bigUntaggedStart(const fs::path &fixtures, const fs::path &dir, int runs)
{
    const std::string big = (dir / "big_untagged.mp3").string();
    {
        const std::string part = readFile((fixtures / "vbr_notag_3min.mp3").string());
        std::FILE *f = std::fopen(big.c_str(), "wb");
        if (!f || part.empty())
            return {};
        for (std::size_t written = 0; written + part.size() <= 48u * 1000 * 1000; written += part.size())
            std::fwrite(part.data(), 1, part.size(), f);
        std::fclose(f);
    }
    BigStart result;
    result.mb = double(fs::file_size(big)) / 1e6;
    std::vector<double> layer, plain;
    for (int i = 0; i < runs; ++i) {
        touch(big, i);
        const double t = wallSeconds();
        const AudioHandle probe = BASS_StreamCreateFile(false, big.c_str(), 0, 0, 0);
        BASS_ChannelBytes2Seconds(probe, BASS_ChannelGetLength(probe, BASS_POS_BYTE));
        BASS_StreamFree(probe);
        const AudioHandle song = BASS_StreamCreateFile(false, big.c_str(), 0, 0, 0);
        BASS_ChannelGetLength(song, BASS_POS_BYTE);
        const bool playing = BASS_ChannelPlay(song, false);
        layer.push_back(wallSeconds() - t);
        BASS_StreamFree(song);
        if (!probe || !playing)
            return {};
    }
    for (int i = 0; i < std::max(1, runs / 3); ++i) {
        const double t = wallSeconds();
        for (int twice = 0; twice < 2; ++twice) {
            mpg123_handle *h = plainOpen(big);
            if (!h)
                return {};
            mpg123_scan(h);
            mpg123_delete(h);
        }
        plain.push_back(wallSeconds() - t);
    }
    result.layer = median(layer);
    result.plain = median(plain);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path fixtures = argc > 1 ? fs::path(argv[1]) : fs::path(TW_FIXTURE_DIR);
    setenv("SDL_AUDIODRIVER", "dummy", 0); // no sound needed; a real device works as well
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "no audio output\n");
        return 1;
    }

    // 1000 LAME-tagged files: copies of the tagged fixtures, read once to warm the cache.
    const fs::path dir = fs::temp_directory_path() / ("tw_bench_audio_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const char *tagged[] = {"cbr44s.mp3", "vbr_xing.mp3", "len2_5.mp3", "len3_5.mp3", "short1.mp3"};
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        const fs::path to = dir / ("song" + std::to_string(i) + ".mp3");
        fs::copy_file(fixtures / tagged[i % 5], to, fs::copy_options::overwrite_existing);
        files.push_back(to.string());
    }
    std::vector<double> probe, plainProbe;
    for (int pass = 0; pass < 2; ++pass) { // the first pass only warms up
        probe.clear();
        plainProbe.clear();
        for (const std::string &f : files) {
            double t = wallSeconds();
            const AudioHandle h = BASS_StreamCreateFile(false, f.c_str(), 0, 0, 0);
            const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
            BASS_StreamFree(h);
            probe.push_back(wallSeconds() - t);
            if (h == 0 || length == kAudioFailed64) {
                std::fprintf(stderr, "probe failed: %s\n", f.c_str());
                return 1;
            }
            t = wallSeconds();
            mpg123_handle *p = plainOpen(f);
            mpg123_length(p);
            mpg123_delete(p);
            plainProbe.push_back(wallSeconds() - t);
        }
    }
    const BigStart big = bigUntaggedStart(fixtures, dir, 7);
    fs::remove_all(dir);
    if (big.layer <= 0) {
        std::fprintf(stderr, "the 48 MB untagged file did not start\n");
        return 1;
    }

    const DecodeCost tagged44 = decodeCost((fixtures / "cbr44s.mp3").string(), 15);
    const DecodeCost vbr3min = decodeCost((fixtures / "vbr_notag_3min.mp3").string(), 9);
    const DecodeCost mono22 = decodeCost((fixtures / "mono22.mp3").string(), 15);
    const DecodeCost cost44 = decodeCost((fixtures / "cost_44100.mp3").string(), 9);
    const DecodeCost cost48 = decodeCost((fixtures / "cost_48000.mp3").string(), 9);
    const double share48 = resampleShare((fixtures / "cost_48000.mp3").string(), 9);
    const double playing44 = playingCost((fixtures / "cost_44100.mp3").string());
    const double playing48 = playingCost((fixtures / "cost_48000.mp3").string());
    BASS_Free();

    const auto ms = [](double s) { return s * 1e3; };
    std::printf("%-52s %12s %12s %10s\n", "measure", "layer", "plain", "bar");
    std::printf("%-52s %9.4f ms %9.4f ms %10s\n", "length probe, median per file (1000 tagged files)",
                ms(median(probe)), ms(median(plainProbe)), "< 0.1 ms");
    char bigName[96];
    std::snprintf(bigName, sizeof bigName, "start of a %.0f MB untagged MP3 (probe + play), median", big.mb);
    std::printf("%-52s %9.1f ms %9.1f ms %10s  (plain: open + scan, twice)\n", bigName,
                ms(big.layer), ms(big.plain), "< 300 ms");
    const auto row = [&](const char *name, const DecodeCost &c, bool barApplies) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%+.1f %%", (c.layer / c.plain - 1) * 100);
        std::printf("%-52s %9.3f ms %9.3f ms %10s  (layer vs plain: %s)\n", name, ms(c.layer),
                    ms(c.plain), barApplies ? "<= +10 %" : "n/a", ratio);
    };
    row("decode CPU per audio second, 44.1 kHz CBR 3 s", tagged44, true);
    row("decode CPU per audio second, 44.1 kHz VBR 180 s", vbr3min, true);
    row("decode CPU per audio second, 22.05 kHz mono (+resample)", mono22, false);
    row("decode CPU per audio second, 48 kHz stereo (+resample)", cost48, false);
    std::printf("%-52s %9.2f    %12s %10s\n", "resampler CPU per 48 kHz audio second / decode", share48, "", "n/a");
    std::printf("%-52s %9.2f    %12s %10s  (%.3f ms vs %.3f ms per audio second)\n",
                "decoding 48 kHz vs the same at 44.1 kHz, CPU ratio", cost48.layer / cost44.layer, "", "n/a",
                ms(cost48.layer), ms(cost44.layer));
    std::printf("%-52s %9.2f    %12s %10s  (%.2f ms vs %.2f ms process CPU per second)\n",
                "playing 48 kHz vs the same at 44.1 kHz, CPU ratio", playing48 / playing44, "", "<= 1.5",
                ms(playing48), ms(playing44));
    return 0;
}
