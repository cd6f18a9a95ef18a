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
    , m_frameBytes(m_decoder->frameBytes())
    , m_parts(m_decoder->parts())
{
    m_deviceLeft = deviceFramesFrom(0, true);
}

Stream::~Stream() = default;

double Stream::seconds(std::uint64_t bytes) const
{
    if (m_parts.size() < 2)
        return double(bytes) / (double(m_rate) * m_frameBytes);
    return partsSeconds(m_parts, double(bytes) / m_frameBytes);
}

std::uint64_t Stream::deviceFramesFrom(std::uint64_t sample, bool roundUp) const
{
    std::uint64_t frames = 0;
    std::uint64_t start = 0;
    for (const StreamPart &part : m_parts) {
        const std::uint64_t end = start + part.samples;
        if (end > sample) {
            const std::uint64_t rest = end - std::max(start, sample);
            const auto rate = std::uint64_t(part.rate);
            frames += (rest * kDeviceRate + (roundUp ? rate - 1 : rate / 2)) / rate;
        }
        start = end;
    }
    return frames;
}

std::size_t Stream::produce(std::vector<unsigned char> &out, std::size_t room, bool &ended)
{
    ended = false;
    room -= room % kDeviceFrameBytes;
    if (room == 0)
        return 0;
    if (out.size() < room)
        out.resize(room);
    if (m_deviceLeft == 0) {
        ended = true;
        return 0;
    }
    const std::size_t frames = std::size_t(std::min<std::uint64_t>(room / kDeviceFrameBytes, m_deviceLeft));
    const std::size_t n = produceFrames(out.data(), frames, ended);
    // A damaged file can hold frames that look like a part at another rate, which the length
    // does not count: the stream ends where its parts do.
    m_deviceLeft -= n;
    if (m_deviceLeft == 0)
        ended = true;
    return n * kDeviceFrameBytes;
}

std::size_t Stream::produceFrames(unsigned char *out, std::size_t frames, bool &ended)
{
    for (;;) {
        const std::size_t have = m_resampledChannels > 0 ? m_resampled.size() / std::size_t(m_resampledChannels) : 0;
        if (have > m_resampledAt) {
            const std::size_t n = std::min(have - m_resampledAt, frames);
            const std::int16_t *from = m_resampled.data() + m_resampledAt * std::size_t(m_resampledChannels);
            if (m_resampledChannels == 1)
                doubleMono(reinterpret_cast<const unsigned char *>(from), n, out);
            else
                std::memcpy(out, from, n * kDeviceFrameBytes);
            m_resampledAt += n;
            return n;
        }
        m_resampled.clear();
        m_resampledAt = 0;
        const int rate = m_decoder->segmentRate();
        const int channels = m_decoder->segmentChannels();
        if (m_resampler
            && (rate != m_resamplerRate || channels != m_resampledChannels || m_decoder->finished())) {
            // The part has ended: the filter's last stretch, all of it.
            m_resampler->flush(m_resampled);
            m_resampler.reset();
            continue;
        }
        if (m_decoder->finished()) {
            ended = true;
            return 0;
        }
        const std::size_t sourceFrameBytes = 2 * std::size_t(channels);
        std::size_t n = 0;
        if (rate == kDeviceRate) {
            // Never altered: stereo as decoded, mono copied to both channels.
            if (channels == 2) {
                n = m_decoder->read(out, frames * kDeviceFrameBytes) / kDeviceFrameBytes;
            } else {
                m_sourceChunk.resize(frames * sourceFrameBytes);
                n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size()) / sourceFrameBytes;
                doubleMono(m_sourceChunk.data(), n, out);
            }
            if (n > 0)
                return n;
        } else {
            if (!m_resampler) {
                m_resampler = std::make_unique<Resampler>(rate, kDeviceRate, channels);
                m_resamplerRate = rate;
                m_resampledChannels = channels;
                if (!m_resampler->valid()) {
                    ended = true;
                    return 0;
                }
            }
            m_sourceChunk.resize(kSourceFramesPerStep * sourceFrameBytes);
            n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size()) / sourceFrameBytes;
            if (n > 0) {
                m_resampler->put(reinterpret_cast<const std::int16_t *>(m_sourceChunk.data()), n, m_resampled);
                continue;
            }
        }
        // Nothing read: the end, or a part in another format begins. Anything else would turn
        // here for ever.
        if (!m_decoder->finished() && m_decoder->segmentRate() == rate && m_decoder->segmentChannels() == channels) {
            ended = true;
            return 0;
        }
    }
}

bool Stream::seekDecoder(std::uint64_t pos)
{
    if (!m_decoder->seek(pos))
        return false;
    // The part sought to may be at another rate: a new resampler starts with it.
    m_resampler.reset();
    m_resampled.clear();
    m_resampledAt = 0;
    m_deviceLeft = deviceFramesFrom(pos / std::uint64_t(m_frameBytes), true);
    return true;
}

std::uint64_t Stream::position(std::uint64_t base, std::uint64_t consumed, bool atEnd) const
{
    if (atEnd)
        return m_length;
    // What the device was given maps back to the source part by part: audio at the device's
    // rate frame for frame, converted audio by the rate ratio, to the whole frame. Never past
    // the length.
    std::uint64_t sample = base / std::uint64_t(m_frameBytes);
    std::uint64_t frames = consumed / kDeviceFrameBytes;
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        const std::uint64_t end = start + m_parts[i].samples;
        start = end;
        const bool last = i + 1 == m_parts.size();
        if (sample >= end && !last)
            continue;
        const auto rate = std::uint64_t(m_parts[i].rate);
        const std::uint64_t worth = ((end > sample ? end - sample : 0) * kDeviceRate + rate / 2) / rate;
        if (frames < worth || last) {
            sample += frames * rate / kDeviceRate;
            break;
        }
        frames -= worth;
        sample = end;
    }
    return std::min(m_length, sample * std::uint64_t(m_frameBytes));
}
