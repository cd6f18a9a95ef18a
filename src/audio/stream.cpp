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

    if (!m_needsConversion) {
        const std::size_t n = m_decoder->read(out.data(), room);
        ended = n == 0 && m_decoder->finished();
        return n;
    }
    const std::size_t frames = room / kDeviceFrameBytes;
    if (m_rate != kDeviceRate)
        return produceResampled(out.data(), frames, ended);
    // Mono at the device's rate.
    m_sourceChunk.resize(frames * std::size_t(m_frameBytes));
    const std::size_t n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size()) / std::size_t(m_frameBytes);
    doubleMono(m_sourceChunk.data(), n, out.data());
    ended = n == 0 && m_decoder->finished();
    return n * kDeviceFrameBytes;
}

std::size_t Stream::produceResampled(unsigned char *out, std::size_t frames, bool &ended)
{
    if (!m_resampler) {
        m_resampler = std::make_unique<Resampler>(m_rate, kDeviceRate, m_channels);
        if (!m_resampler->valid()) {
            ended = true;
            return 0;
        }
    }
    const std::size_t channels = std::size_t(m_channels);
    for (;;) {
        const std::size_t ready = m_resampled.size() / channels - m_resampledAt;
        if (ready > 0) {
            const std::size_t n = std::min(ready, frames);
            const std::int16_t *from = m_resampled.data() + m_resampledAt * channels;
            if (channels == 1)
                doubleMono(reinterpret_cast<const unsigned char *>(from), n, out);
            else
                std::memcpy(out, from, n * kDeviceFrameBytes);
            m_resampledAt += n;
            return n * kDeviceFrameBytes;
        }
        if (m_flushed) {
            ended = true;
            return 0;
        }
        m_resampled.clear();
        m_resampledAt = 0;
        m_sourceChunk.resize(kSourceFramesPerStep * std::size_t(m_frameBytes));
        const std::size_t n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size()) / std::size_t(m_frameBytes);
        if (n > 0) {
            m_resampler->put(reinterpret_cast<const std::int16_t *>(m_sourceChunk.data()), n, m_resampled);
            m_fedFrames += n;
        } else {
            // The end: the filter's last stretch, then exactly as many frames as the source is
            // worth at the device's rate, so that playing through ends at the length.
            m_resampler->flush(m_resampled);
            m_flushed = true;
            const std::uint64_t worth = m_fedFrames * kDeviceRate / std::uint64_t(m_rate);
            const std::uint64_t rest = worth > m_madeFrames ? worth - m_madeFrames : 0;
            m_resampled.resize(std::size_t(rest) * channels, 0);
        }
        m_madeFrames += m_resampled.size() / channels;
    }
}

bool Stream::seekDecoder(std::uint64_t pos)
{
    if (!m_decoder->seek(pos))
        return false;
    if (m_resampler)
        m_resampler->clear();
    m_resampled.clear();
    m_resampledAt = 0;
    m_flushed = false;
    m_fedFrames = 0;
    m_madeFrames = 0;
    return true;
}

std::uint64_t Stream::position() const
{
    if (m_atEnd)
        return m_length;
    if (!m_needsConversion)
        return m_base + m_consumed;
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
