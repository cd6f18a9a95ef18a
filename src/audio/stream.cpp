#include "stream.h"

#include <algorithm>
#include <cstring>

namespace {
// One MPEG-1 layer III frame of samples per decode step: small enough to keep the worker's
// hold on a stream short.
constexpr std::size_t kSourceFramesPerStep = 1152;

// Mono to the device's two channels: each sample copied, never recomputed.
void doubleMono(const unsigned char *in, std::size_t frames, unsigned char *out)
{
    for (std::size_t i = 0; i < frames; ++i) {
        std::memcpy(out + 4 * i, in + 2 * i, 2);
        std::memcpy(out + 4 * i + 2, in + 2 * i, 2);
    }
}
} // namespace

Stream::Stream(std::unique_ptr<Mp3Decoder> decoder)
    : m_decoder(std::move(decoder))
    , m_length(m_decoder->lengthBytes())
    , m_rate(m_decoder->rate())
    , m_channels(m_decoder->channels())
    , m_frameBytes(m_decoder->frameBytes())
    , m_needsConversion(m_rate != kDeviceRate || m_channels != kDeviceChannels)
{
}

Stream::~Stream() = default;

std::size_t Stream::produce(std::vector<unsigned char> &out, std::size_t room, bool &ended)
{
    ended = false;
    room -= room % kDeviceFrameBytes;
    if (room == 0)
        return 0;
    if (out.size() < room)
        out.resize(room);
    const std::size_t frames = room / kDeviceFrameBytes;
    const std::size_t channels = std::size_t(m_channels);
    for (;;) {
        const std::size_t ready = m_resampled.size() / channels - m_resampledAt;
        if (ready > 0) {
            const std::size_t n = std::min(ready, frames);
            const std::int16_t *from = m_resampled.data() + m_resampledAt * channels;
            if (channels == 1)
                doubleMono(reinterpret_cast<const unsigned char *>(from), n, out.data());
            else
                std::memcpy(out.data(), from, n * kDeviceFrameBytes);
            m_resampledAt += n;
            return n * kDeviceFrameBytes;
        }
        m_resampled.clear();
        m_resampledAt = 0;
        const int rate = m_decoder->segmentRate();
        if (m_resampler && (rate != m_resamplerRate || m_decoder->finished())) {
            endResampledPart();
            continue;
        }
        if (m_decoder->finished()) {
            ended = true;
            return 0;
        }
        std::size_t n = 0;
        if (rate == kDeviceRate) {
            // Never altered: stereo as decoded, mono copied to both channels.
            if (channels == 2) {
                n = m_decoder->read(out.data(), room) / kDeviceFrameBytes;
            } else {
                m_sourceChunk.resize(frames * std::size_t(m_frameBytes));
                n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size()) / std::size_t(m_frameBytes);
                doubleMono(m_sourceChunk.data(), n, out.data());
            }
            if (n > 0)
                return n * kDeviceFrameBytes;
        } else {
            if (!m_resampler) {
                m_resampler = std::make_unique<Resampler>(rate, kDeviceRate, m_channels);
                m_resamplerRate = rate;
                if (!m_resampler->valid()) {
                    ended = true;
                    return 0;
                }
            }
            m_sourceChunk.resize(kSourceFramesPerStep * std::size_t(m_frameBytes));
            n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size()) / std::size_t(m_frameBytes);
            if (n > 0) {
                m_resampler->put(reinterpret_cast<const std::int16_t *>(m_sourceChunk.data()), n, m_resampled);
                m_fedFrames += n;
                m_madeFrames += m_resampled.size() / channels;
                continue;
            }
        }
        // Nothing read: the end, or a part at another rate begins. Anything else would turn
        // here for ever.
        if (!m_decoder->finished() && m_decoder->segmentRate() == rate) {
            ended = true;
            return 0;
        }
    }
}

// The part at the resampler's rate has ended: the filter's last stretch, then exactly as many
// frames as the part is worth at the device's rate, so that playing through ends at the length.
void Stream::endResampledPart()
{
    const std::size_t channels = std::size_t(m_channels);
    m_resampler->flush(m_resampled);
    const std::uint64_t worth = m_fedFrames * kDeviceRate / std::uint64_t(m_resamplerRate);
    const std::uint64_t rest = worth > m_madeFrames ? worth - m_madeFrames : 0;
    m_resampled.resize(std::size_t(rest) * channels, 0);
    m_resampler.reset();
    m_fedFrames = 0;
    m_madeFrames = 0;
}

bool Stream::seekDecoder(std::uint64_t pos)
{
    if (!m_decoder->seek(pos))
        return false;
    // The part sought to may be at another rate: a new resampler starts with it.
    m_resampler.reset();
    m_resampled.clear();
    m_resampledAt = 0;
    m_fedFrames = 0;
    m_madeFrames = 0;
    return true;
}

std::uint64_t Stream::position() const
{
    if (m_atEnd)
        return m_length;
    // Parts at another rate give more or fewer device bytes than they count for: never past
    // the length.
    if (!m_needsConversion)
        return std::min(m_length, m_base + m_consumed);
    // Converted audio maps back to the source by the rate ratio, to the whole frame.
    const std::uint64_t sourceFrames = m_consumed / kDeviceFrameBytes * std::uint64_t(m_rate) / kDeviceRate;
    return std::min(m_length, m_base + sourceFrames * std::uint64_t(m_frameBytes));
}

void Stream::restartAt(std::uint64_t pos)
{
    ahead.clear();
    decodeEnded = false;
    m_base = pos;
    m_consumed = 0;
    m_atEnd = false;
}

std::size_t Stream::pull(unsigned char *dst, std::size_t n)
{
    const std::size_t got = ahead.read(dst, n);
    m_consumed += got;
    if (ahead.size() == 0 && decodeEnded) {
        status = BASS_ACTIVE_STOPPED;
        m_atEnd = true;
    }
    return got;
}
