#pragma once
// A stream: one decoder, the audio it has decoded ahead for the device, and its playback state.
//
// Threads. Two locks guard a stream:
// - decodeMutex (the stream's own) guards the decoder and the resampler. The output
//   engine's worker holds it while decoding ahead; the user-interface thread while seeking.
// - the engine's state mutex guards everything under "Shared state": the user-interface thread,
//   the worker and the output callback all touch it, each only for a short copy.
// Lock order: decodeMutex, then the state mutex. The output callback takes only the state mutex.

#include "audio.h"
#include "decoder.h"
#include "resampler.h"
#include "ringbuffer.h"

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
    std::vector<unsigned char> chunk; // the worker's scratch for produce()

    // ---- Shared state: guarded by the engine's state mutex.
    // Position in the stream's own format: what the device was given since the last seek.
    std::uint64_t position() const;
    // Restarts the bookkeeping at a new position, dropping everything decoded ahead.
    void restartAt(std::uint64_t pos);
    // Hands up to n bytes of decoded audio to the device. At the end of the stream it becomes
    // stopped with its position at the end.
    std::size_t pull(unsigned char *dst, std::size_t n);

    RingBuffer ahead;          // device-format audio decoded ahead; allocated at first play
    std::uint32_t status = BASS_ACTIVE_STOPPED; // or _PLAYING, _PAUSED
    bool decodeEnded = false;  // everything up to the end is in `ahead`
    std::uint64_t startFrame = 0; // the device frame its first byte waits for; 0: none
    bool released = false;     // freed by the user; the worker drops it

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

    std::uint64_t m_base = 0;     // position of the first byte put into `ahead`
    std::uint64_t m_consumed = 0; // device-format bytes pulled since then
    bool m_atEnd = false;

    const std::uint64_t m_length;
    const int m_rate;
    const int m_frameBytes;
    const std::vector<StreamPart> m_parts;
};
