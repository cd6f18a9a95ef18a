#pragma once
// The exact length an MP3's LAME/Info tag states, read from the file's first bytes without a
// decoder. A playlist save measures every row; starting libmpg123 for each of them cost more
// than everything else the save does. The answer is libmpg123's own for the same file
// (gapless): wherever the tag is unusual or only a decode can tell, there is none, and the
// caller asks the decoder.

#include "lengthcache.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lametag {

// Enough of the file's start for an ID3v2 header.
constexpr std::size_t kHeaderBytes = 10;
// Enough bytes from the first frame on: two frames (at most 1441 bytes each) and a header.
constexpr std::size_t kFrameWindow = 4096;

// libmpg123's fixed Layer III decoder delay: its gapless trim adds it to both ends.
constexpr std::int64_t kDecoderDelay = 529;

// Where the first frame starts: after the ID3v2 tag the file opens with, else 0. Nothing
// where the tag's header is malformed.
std::optional<std::int64_t> audioStart(const unsigned char *head, std::size_t bytes);

// What the Xing/Info tag of a Layer III frame (without CRC) says.
struct Tag
{
    bool mpeg1 = false;
    bool mono = false;
    int rate = 0;
    int frameBytes = 0;             // the tag's frame, header included
    std::uint32_t flags = 0;        // which of the next two it holds: 1 frames, 2 bytes
    std::uint32_t frames = 0;
    std::uint32_t streamBytes = 0;  // the whole MP3 stream, tag frame included
    bool lame = false;              // the LAME extension is there and its CRC holds
    std::int64_t delay = 0;         // encoder delay and padding, from the LAME extension
    std::int64_t padding = 0;
};
// The tag in the frame at `frame`; nothing where it holds none.
std::optional<Tag> parse(const unsigned char *frame, std::size_t bytes);

// Whether a file might be cut off: its tag promises a longer stream than the file holds from
// `start` (the first frame) on. True also where no tag can be read there, so that the caller
// measures rather than trusts.
bool mayBeCutOff(const unsigned char *frame, std::size_t bytes, std::int64_t start, std::int64_t fileSize);

// The length the tag of the frame at `frame` (the file's bytes from `start` on) states.
// Nothing unless it is a LAME tag with the frame count, the stream's byte count (which the
// file still holds) and the encoder delay and padding, in a frame followed by two more of the
// same stream.
std::optional<KnownLength> length(const unsigned char *frame, std::size_t bytes, std::int64_t start,
                                  std::int64_t fileSize);

} // namespace lametag
