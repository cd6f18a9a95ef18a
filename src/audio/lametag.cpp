#include "lametag.h"

#include <algorithm>
#include <array>

namespace lametag {

namespace {

// Frame counts past this are a broken tag, not a song (about two days at 44.1 kHz).
constexpr std::uint32_t kMaxFrames = 1u << 24;

std::uint32_t bigEndian32(const unsigned char *p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8)
        | std::uint32_t{p[3]};
}

// CRC-16 as the LAME tag's own check field holds it (polynomial 0x8005, reflected, start 0).
// By table: bit by bit it was the dearest step of a save.
constexpr auto kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t crc = std::uint16_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xa001) : std::uint16_t(crc >> 1);
        table[byte] = crc;
    }
    return table;
}();

std::uint16_t tagCrc(const unsigned char *data, std::size_t bytes)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        crc = std::uint16_t((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xff]);
    return crc;
}

struct Header
{
    bool mpeg1 = false;
    bool mono = false;
    int rate = 0;
    int bytes = 0; // the whole frame, header included
};

// A Layer III header without CRC, in a bit rate and sample rate that exist.
std::optional<Header> layer3Header(const unsigned char *p)
{
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3; // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const bool crc = (p[1] & 1) == 0;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int emphasis = p[3] & 3;
    if (version == 1 || layer != 1 || crc || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
        || emphasis == 2)
        return std::nullopt;
    static constexpr int kKbps[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    Header h;
    h.mpeg1 = version == 3;
    h.mono = (p[3] >> 6) == 3;
    h.rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int bitsPerSecond = kKbps[h.mpeg1][bitrateIndex] * 1000;
    h.bytes = (h.mpeg1 ? 144 : 72) * bitsPerSecond / h.rate + ((p[2] >> 1) & 1);
    return h;
}

} // namespace

std::optional<std::int64_t> audioStart(const unsigned char *head, std::size_t bytes)
{
    if (bytes < kHeaderBytes)
        return std::nullopt;
    if (head[0] != 'I' || head[1] != 'D' || head[2] != '3')
        return 0;
    const int version = head[3];
    const int flags = head[5];
    // Flags a version does not define (a footer before 2.4) are read differently by the
    // decoder: it alone can tell where the audio starts.
    if (version < 2 || version > 4 || head[4] == 0xff || (flags & 0x0f) || (version < 4 && (flags & 0x10))
        || (head[6] | head[7] | head[8] | head[9]) & 0x80)
        return std::nullopt;
    std::int64_t start = kHeaderBytes + ((head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9]);
    if (flags & 0x10)
        start += kHeaderBytes; // the footer
    return start;
}

std::optional<Tag> parse(const unsigned char *frame, std::size_t bytes)
{
    if (bytes < 4)
        return std::nullopt;
    const auto header = layer3Header(frame);
    if (!header)
        return std::nullopt;
    Tag tag;
    tag.mpeg1 = header->mpeg1;
    tag.mono = header->mono;
    tag.rate = header->rate;
    tag.frameBytes = header->bytes;
    // Offsets count from the end of the 4-byte header, where the side information starts;
    // the tag sits where that would end, with nothing but zeros before it.
    const unsigned char *data = frame + 4;
    const std::size_t dataBytes = std::min(std::size_t(header->bytes), bytes) - 4;
    std::size_t at = header->mono ? (header->mpeg1 ? 17 : 9) : (header->mpeg1 ? 32 : 17);
    if (dataBytes < at + 8)
        return std::nullopt;
    for (std::size_t i = 2; i < at; ++i) {
        if (data[i] != 0)
            return std::nullopt;
    }
    const bool info = data[at] == 'I' && data[at + 1] == 'n' && data[at + 2] == 'f' && data[at + 3] == 'o';
    const bool xing = data[at] == 'X' && data[at + 1] == 'i' && data[at + 2] == 'n' && data[at + 3] == 'g';
    if (!info && !xing)
        return std::nullopt;
    tag.flags = bigEndian32(data + at + 4);
    at += 8;
    for (const std::uint32_t bit : {1u, 2u}) {
        if (!(tag.flags & bit))
            continue;
        if (dataBytes < at + 4)
            return std::nullopt;
        (bit == 1 ? tag.frames : tag.streamBytes) = bigEndian32(data + at);
        at += 4;
    }
    if (tag.flags & 4)
        at += 100; // seek table
    if (tag.flags & 8)
        at += 4; // quality
    // The LAME extension: encoder name first, delay and padding at 21, the tag's CRC at 34.
    constexpr std::size_t kExtension = 36;
    if (dataBytes < at + kExtension || data[at] == 0)
        return tag;
    const unsigned char *ext = data + at;
    const std::size_t crcAt = 4 + at + 34; // from the frame's first byte
    if (tagCrc(frame, crcAt) != ((std::uint16_t(frame[crcAt]) << 8) | frame[crcAt + 1]))
        return tag;
    tag.lame = true;
    tag.delay = (ext[21] << 4) | (ext[22] >> 4);
    tag.padding = ((ext[22] & 0x0f) << 8) | ext[23];
    return tag;
}

bool mayBeCutOff(const unsigned char *frame, std::size_t bytes, std::int64_t start, std::int64_t fileSize)
{
    const auto tag = parse(frame, bytes);
    return !tag || !(tag->flags & 2) || fileSize - start < std::int64_t(tag->streamBytes);
}

std::optional<KnownLength> length(const unsigned char *frame, std::size_t bytes, std::int64_t start,
                                  std::int64_t fileSize)
{
    const auto tag = parse(frame, bytes);
    if (!tag)
        return std::nullopt;
    // The decoder takes the first audio frame for real only when the next header fits it; a
    // stream broken that early is left to the decoder. So: the tag frame, two more after it.
    std::size_t at = std::size_t(tag->frameBytes);
    for (int i = 0; i < 2; ++i) {
        if (at + 4 > bytes || start + std::int64_t(at) + 4 > fileSize)
            return std::nullopt;
        const auto next = layer3Header(frame + at);
        if (!next || next->mpeg1 != tag->mpeg1 || next->rate != tag->rate || next->mono != tag->mono)
            return std::nullopt;
        at += std::size_t(next->bytes);
    }
    // Without the frame count there is no length; without the byte count a cut-off file
    // cannot be told from a whole one.
    if ((tag->flags & 3) != 3 || tag->frames == 0 || tag->frames > kMaxFrames
        || fileSize - start < std::int64_t(tag->streamBytes) || !tag->lame)
        return std::nullopt;
    // Padding shorter than the decoder's delay leaves libmpg123 a trim of its own to do.
    if (tag->padding < kDecoderDelay)
        return std::nullopt;
    const std::int64_t samples = std::int64_t(tag->frames) * (tag->mpeg1 ? 1152 : 576) - tag->delay - tag->padding;
    if (samples <= 0)
        return std::nullopt;
    return KnownLength{samples, tag->rate, tag->mono ? 1 : 2};
}

} // namespace lametag
