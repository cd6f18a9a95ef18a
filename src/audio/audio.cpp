// The thirteen operations of the player's audio layer; everything happens in Engine.

#include "audio.h"
#include "audio_testing.h"
#include "decoder.h"
#include "engine.h"
#include "lengthcache.h"
#include "sdl.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// Checks and converts arguments at the public C-style boundary, then passes each call on to the
// one process-wide engine, whose result goes back as it came. Opening a file turns either path
// encoding into UTF-8 first, so the engine sees a single kind of path. Measuring a file's length
// goes round the engine's streams: it asks only whether output has started, then uses a decoder
// owned by the calling thread and the length table that all threads share.
Engine &engine()
{
    // Built on the first call from whichever thread comes first; the language makes later callers
    // wait until construction is done.
    static Engine instance;
    return instance;
}

// UTF-16 to UTF-8; nothing for an unpaired surrogate, which names no file.
std::optional<std::string> utf8FromUtf16(const char16_t *text)
{
    std::string out;
    for (const char16_t *p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xd800 && c <= 0xdbff) {
            // Reading p[1] stays inside the string: after a high surrogate at the very end it is
            // the terminating 0, which is below 0xdc00 and so is refused.
            if (p[1] < 0xdc00 || p[1] > 0xdfff)
                return std::nullopt;
            // Each half carries ten bits. For D83D DE00: 0x3d << 10 is 0xf400, plus 0x200 and
            // 0x10000 gives 0x1f600, which takes the four-byte branch below.
            c = 0x10000 + ((c - 0xd800) << 10) + (char32_t(p[1]) - 0xdc00);
            ++p;
        } else if (c >= 0xdc00 && c <= 0xdfff) {
            return std::nullopt;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // For 0xe9 the lead byte is 0xc0 | 3 = 0xc3 and the next 0x80 | 0x29 = 0xa9.
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// The decoder that measures lengths for this thread: made with the first file, kept until
// twAudioThreadDone or the thread's end.
thread_local std::unique_ptr<Mp3Decoder> t_prober;

} // namespace

bool BASS_Init(int device, std::uint32_t, std::uint32_t, void *, const void *)
{
    if (device != -1 && device != 1)
        return false;
    return engine().start();
}

void twAudioBeginInit()
{
    engine().begin();
}

bool BASS_Free()
{
    return engine().shutdown();
}

AudioHandle BASS_StreamCreateFile(bool mem, const void *file, std::uint64_t offset,
                                  std::uint64_t length, std::uint32_t flags)
{
    if (mem || !file || offset != 0 || length != 0)
        return 0;
    std::string path;
    // The flag alone decides how the untyped pointer is read, so it must match the caller's string
    // type.
    if (flags & BASS_UNICODE) {
        const auto converted = utf8FromUtf16(static_cast<const char16_t *>(file));
        if (!converted)
            return 0;
        path = *converted;
    } else {
        path = static_cast<const char *>(file);
    }
    if (path.empty())
        return 0;
    return engine().create(path);
}

bool BASS_StreamFree(AudioHandle handle)
{
    return engine().release(handle);
}

bool BASS_ChannelPlay(AudioHandle handle, bool restart)
{
    return engine().play(handle, restart);
}

bool BASS_ChannelPause(AudioHandle handle)
{
    return engine().pause(handle);
}

bool BASS_ChannelStop(AudioHandle handle)
{
    return engine().stop(handle);
}

std::uint32_t BASS_ChannelIsActive(AudioHandle handle)
{
    return engine().status(handle);
}

std::uint64_t BASS_ChannelGetLength(AudioHandle handle, std::uint32_t mode)
{
    return mode == BASS_POS_BYTE ? engine().length(handle) : kAudioFailed64;
}

std::uint64_t BASS_ChannelGetPosition(AudioHandle handle, std::uint32_t mode)
{
    return mode == BASS_POS_BYTE ? engine().position(handle) : kAudioFailed64;
}

bool BASS_ChannelSetPosition(AudioHandle handle, std::uint64_t pos, std::uint32_t mode)
{
    // The mode is tested first, so a call with another mode never reaches the stream.
    return mode == BASS_POS_BYTE && engine().setPosition(handle, pos);
}

double BASS_ChannelBytes2Seconds(AudioHandle handle, std::uint64_t pos)
{
    return engine().seconds(handle, pos);
}

bool BASS_SetVolume(float volume)
{
    return engine().setVolume(volume);
}

std::uint64_t twAudioRenderToEnd(AudioHandle handle, AudioSink sink, void *context)
{
    return engine().renderToEnd(handle, sink, context);
}

double twAudioFileSeconds(const char *path)
{
    if (!path || !*path || !engine().started())
        return -1.0;
    if (!t_prober)
        t_prober = std::make_unique<Mp3Decoder>();
    // probe closes the file before it returns, so between calls the decoder keeps only its handles
    // and buffer for reuse.
    const auto length = t_prober->probe(path);
    if (!length)
        return -1.0;
    if (length->seconds > 0)
        return length->seconds; // parts at several rates: the stream's own sum of them
    // The stream's own sum: bytes over bytes a second.
    const int frameBytes = 2 * length->channels;
    // seconds is 0 for a file at one rate, which leads here. 441000 stereo samples at 44100 Hz
    // give 1764000 bytes over 176400 a second, 10.0.
    return double(std::uint64_t(length->samples) * std::uint64_t(frameBytes))
        / (double(length->rate) * frameBytes);
}

void twAudioForgetLengths()
{
    knownLengths().clear();
}

void twAudioThreadDone()
{
    // Affects the calling thread alone; a later twAudioFileSeconds on it simply makes a new
    // decoder.
    t_prober.reset();
    // SDL keeps per-thread state (its error text) that it frees only for threads it made.
    sdlThreadDone();
}

void twAudioSetEndedCallback(AudioEndedCallback callback, void *context)
{
    engine().setEndedCallback(callback, context);
}

bool twAudioSecondsToFollow(AudioHandle handle, double *seconds)
{
    double value = 0;
    // The engine fills a local, so the caller's variable is left untouched on failure.
    if (!seconds || !engine().secondsToFollow(handle, value))
        return false;
    *seconds = value;
    return true;
}

void twAudioSetStreamName(const char *utf8)
{
    engine().setStreamName(utf8 ? utf8 : "");
}

void twAudioSetDeviceFactory(DeviceFactory factory)
{
    engine().setDeviceFactory(std::move(factory));
}

bool twAudioDeviceOpen()
{
    return engine().deviceOpen();
}

void twAudioWithControlLocks(void (*fn)(void *context), void *context)
{
    engine().withControlLocks(fn, context);
}

void twAudioSetTiming(const OutputTiming &timing)
{
    setOutputTiming(timing);
}
