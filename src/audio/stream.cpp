#include "stream.h"

#include "sdl.h"

#include <algorithm>

namespace {
// One MPEG-1 layer III frame of samples per decode step: small enough to keep the worker's
// hold on a stream short.
constexpr std::size_t kSourceFramesPerStep = 1152;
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

Stream::~Stream()
{
    if (m_converter) {
        m_sdl->FreeAudioStream(m_converter);
        releaseSdl();
    }
}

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

    if (!m_converter) {
        m_sdl = acquireSdl();
        if (m_sdl)
            m_converter = m_sdl->NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(m_channels), m_rate,
                                                AUDIO_S16SYS, kDeviceChannels, kDeviceRate);
        if (m_sdl && !m_converter) {
            releaseSdl();
            m_sdl = nullptr;
        }
        if (!m_converter) {
            ended = true;
            return 0;
        }
    }
    // The converter keeps a few frames back for its filter; feed it until it gives something.
    for (;;) {
        int available = m_sdl->AudioStreamAvailable(m_converter);
        if (m_flushed)
            available = int(std::min<std::uint64_t>(std::uint64_t(std::max(available, 0)),
                                                    m_convertedLimit - m_converted));
        if (available > 0) {
            const int want = static_cast<int>(std::min<std::size_t>(room, std::size_t(available)));
            const int got =
                m_sdl->AudioStreamGet(m_converter, out.data(), want - want % kDeviceFrameBytes);
            if (got <= 0) {
                ended = true;
                return 0;
            }
            m_converted += std::uint64_t(got);
            return std::size_t(got);
        }
        if (m_flushed) {
            ended = true;
            return 0;
        }
        m_sourceChunk.resize(kSourceFramesPerStep * std::size_t(m_frameBytes));
        const std::size_t n = m_decoder->read(m_sourceChunk.data(), m_sourceChunk.size());
        if (n > 0 && m_sdl->AudioStreamPut(m_converter, m_sourceChunk.data(), int(n)) != 0) {
            ended = true;
            return 0;
        }
        m_fedFrames += n / std::size_t(m_frameBytes);
        if (n == 0 && m_decoder->finished())
            flushConverter();
    }
}

// SDL 2.26's converter swallows its filter's last stretch on a flush (64 ms at 8 kHz). Feeding
// silence after the end pushes the real tail out; what follows it is cut off again, so the
// converted audio lasts exactly as long as the source.
void Stream::flushConverter()
{
    std::vector<unsigned char> silence(std::size_t(m_rate / 10 + 64) * std::size_t(m_frameBytes), 0);
    m_sdl->AudioStreamPut(m_converter, silence.data(), int(silence.size()));
    m_sdl->AudioStreamFlush(m_converter);
    m_convertedLimit = m_fedFrames * kDeviceRate / std::uint64_t(m_rate) * kDeviceFrameBytes;
    m_flushed = true;
}

bool Stream::seekDecoder(std::uint64_t pos)
{
    if (!m_decoder->seek(pos))
        return false;
    if (m_converter)
        m_sdl->AudioStreamClear(m_converter);
    m_flushed = false;
    m_fedFrames = 0;
    m_converted = 0;
    m_convertedLimit = 0;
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
