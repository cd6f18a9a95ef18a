#pragma once
// A stream: one decoder, the audio it has decoded ahead for the device, and its playback state.
//
// Threads. Three sides share a stream, each with its own part:
// - decodeMutex (the stream's own) guards the decoder, the resampler and the writing end of
//   `ahead`: the engine's worker holds it while decoding ahead, the user-interface thread while
//   it seeks or decodes the first piece of a play.
// - the engine's state mutex guards "Control state": the user-interface thread and the worker.
// - the device thread (or the worker, applying transport commands in its place) owns "Device
//   state" under the engine's device-side mutex, which only those two take, and reads `ahead`.
// What crosses between them goes through atomics: `run` (who ended or halted a play), `pulling`
// and `progress`. Lock order: decodeMutex, then the state mutex.

#include "audio.h"
#include "decoder.h"
#include "resampler.h"
#include "ringbuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// What the device plays: 44.1 kHz, stereo, signed 16-bit in host order.
inline constexpr int kDeviceRate = 44100;
inline constexpr int kDeviceChannels = 2;
inline constexpr int kDeviceFrameBytes = 4;

class Stream
{
public:
    explicit Stream(std::unique_ptr<Mp3Decoder> decoder);
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Fixed at creation; safe from any thread.
    std::uint64_t length() const { return m_length; }
    int rate() const { return m_rate; }
    int frameBytes() const { return m_frameBytes; }
    // The time a byte count of the stream's own format takes from the start: each part at its
    // own rate.
    double seconds(std::uint64_t bytes) const;

    // ---- Decode side: call with decodeMutex held.
    // Produces at most room bytes of device-format audio into out (resized as needed). Sets
    // ended once the decoder and the resampler have given everything. Audio at the device's
    // rate is never altered (mono is doubled by copy, stereo parts pass as they are); a part at
    // another rate goes through one resampler from its start (or the last seek) to its end and
    // gives all that the resampler gives. Never more than the parts from the last seek on are
    // worth at the device's rate, whatever the decoder finds in a damaged file.
    std::size_t produce(std::vector<unsigned char> &out, std::size_t room, bool &ended);
    // Moves the decoder to a byte position of the stream's own format and drops whatever the
    // resampler held.
    bool seekDecoder(std::uint64_t pos);
    std::mutex decodeMutex;
    std::vector<unsigned char> chunk; // scratch for produce(), with decodeMutex held

    // ---- Control state: guarded by the engine's state mutex.
    // Position in the stream's own format, from what the device was given since the seek to
    // base (all of it where atEnd); never past the length.
    std::uint64_t position(std::uint64_t base, std::uint64_t consumed, bool atEnd) const;
    // Device-format audio decoded ahead; a seek puts in a fresh one (the device thread may still
    // read the old one until it hears of the seek). Replaced holding decodeMutex and the state
    // mutex; read holding either.
    std::shared_ptr<RingBuffer> ahead;
    std::uint32_t status = BASS_ACTIVE_STOPPED; // or _PLAYING, _PAUSED; see `run` for _PLAYING
    std::uint32_t playGen = 0; // counts plays started
    std::uint32_t seekGen = 0; // counts seeks
    std::uint64_t base = 0;    // the position of the last seek
    bool released = false;     // freed by the user; the worker drops it

    // ---- Between the sides, without a lock.
    // The play running: playGen << 2, with kRunEnded set by whoever saw its last byte handed to
    // the device first, or kRunHalted by a pause, stop or free that came first. Compare-and-swap
    // decides which: a song stopped is never told ended, one told ended is never halted.
    static constexpr std::uint32_t kRunEnded = 1;
    static constexpr std::uint32_t kRunHalted = 2;
    std::atomic<std::uint32_t> run{kRunHalted};
    // Set by the device thread while it takes bytes from the stream, after it has seen `run`
    // live: a halt waits for it to clear, so that no byte is taken once a pause has returned.
    std::atomic<bool> pulling{false};
    // What the device thread has taken since the last seek it heard of: that seek's number (its
    // low kSeekBits), whether it took the last byte, and the device-format bytes.
    static constexpr int kSeekBits = 23;
    static constexpr std::uint64_t kConsumedMask = (std::uint64_t{1} << 40) - 1;
    std::atomic<std::uint64_t> progress{0};
    static std::uint64_t packProgress(std::uint32_t seekGen, bool atEnd, std::uint64_t consumed)
    {
        return (std::uint64_t(seekGen & ((1u << kSeekBits) - 1)) << 41) | (std::uint64_t(atEnd) << 40)
               | (consumed & kConsumedMask);
    }

    // ---- Device state: the device side's own (see engine.h).
    RingBuffer *dRing = nullptr;     // the `ahead` of the last seek or play it heard of
    AudioHandle dHandle = 0;
    std::uint32_t dRun = 0;          // the `run` value of the play it plays
    std::uint32_t dSeekGen = 0;
    std::uint64_t dConsumed = 0;
    bool dAtEnd = false;
    bool dVoice = false;             // in the device side's list of streams it plays
    std::uint64_t dStartFrame = 0;   // the device frame its first byte waits for; 0: none

private:
    std::size_t produceFrames(unsigned char *out, std::size_t frames, bool &ended);
    // Device frames the parts give from a sample on: rounded to the nearest, or up.
    std::uint64_t deviceFramesFrom(std::uint64_t sample, bool roundUp) const;

    std::unique_ptr<Mp3Decoder> m_decoder;
    // For a part at another rate than the device's, from its start (or a seek) to its end.
    std::unique_ptr<Resampler> m_resampler;
    int m_resamplerRate = 0;
    std::vector<unsigned char> m_sourceChunk;
    std::vector<std::int16_t> m_resampled; // resampler output
    int m_resampledChannels = 0;           // its channel count: the part's
    std::size_t m_resampledAt = 0;         // frames of it already given
    std::uint64_t m_deviceLeft = 0;        // device frames the stream may still give

    const std::uint64_t m_length;
    const int m_rate;
    const int m_frameBytes;
    const std::vector<StreamPart> m_parts;
};
