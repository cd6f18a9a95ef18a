#include "decoder.h"

#include "lametag.h"
#include "lengthcache.h"
#include "log.h"
#include "regularfile.h"

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

void initLibrary()
{
    // A no-op in current libmpg123, required by older ones; once per process.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Large enough that reading a long file costs a few hundred system calls, not one per frame.
constexpr std::size_t kReadBlock = 64 * 1024;

// A length needs the tags and the first frame, seldom more than a few kilobytes: the first
// read of a file asks for this much, later ones double up to kReadBlock.
constexpr std::size_t kFirstRead = 8 * 1024;

// -1 for anything but a regular file with something in it.
int openRegular(const std::string &path, LengthKey &key)
{
    const OpenedFile file = openRegularFile(path.c_str());
    if (file.fd < 0)
        return -1;
    if (file.size <= 0) {
        ::close(file.fd);
        return -1;
    }
    key = {path, file.size, file.mtimeNs};
    return file.fd;
}

// The file's first frame with what follows it, up to lametag::kFrameWindow bytes: from one
// read of the file's start (two behind a large ID3v2 tag). Nothing where no frame can start.
struct FirstFrame
{
    std::int64_t start = 0;
    std::size_t bytes = 0;
    unsigned char data[lametag::kFrameWindow];
};

bool readFirstFrame(int fd, std::int64_t size, FirstFrame &frame)
{
    unsigned char head[8192];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got <= 0)
        return false;
    const auto start = lametag::audioStart(head, std::size_t(got));
    if (!start || *start >= size)
        return false;
    frame.start = *start;
    if (*start + std::int64_t(lametag::kFrameWindow) <= got || got == size) {
        frame.bytes = std::min(std::size_t(got - *start), sizeof frame.data);
        std::memcpy(frame.data, head + *start, frame.bytes);
        return true;
    }
    const ssize_t more = ::pread(fd, frame.data, sizeof frame.data, off_t(*start));
    if (more <= 0)
        return false;
    frame.bytes = std::size_t(more);
    return true;
}

// The length a LAME tag states; nothing where the decoder has to tell.
std::optional<KnownLength> tagLength(int fd, std::int64_t size)
{
    FirstFrame frame;
    if (!readFirstFrame(fd, size, frame))
        return std::nullopt;
    return lametag::length(frame.data, frame.bytes, frame.start, size);
}

// What a length cache entry holds for these parts: their seconds where they differ in rate.
double mixedSeconds(const std::vector<StreamPart> &parts)
{
    if (parts.size() < 2)
        return 0;
    std::uint64_t samples = 0;
    for (const StreamPart &part : parts)
        samples += part.samples;
    return partsSeconds(parts, double(samples));
}

} // namespace

ssize_t Mp3Decoder::Reader::read(void *self, void *dst, std::size_t bytes)
{
    auto &r = *static_cast<Reader *>(self);
    auto *out = static_cast<unsigned char *>(dst);
    std::size_t done = 0;
    while (done < bytes) {
        if (r.pos == r.fill) {
            // A request of at least a block goes straight to the caller's memory.
            if (bytes - done >= r.buffer.size()) {
                const ssize_t n = ::pread(r.fd, out + done, bytes - done, off_t(r.offset));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return done > 0 ? ssize_t(done) : -1;
                if (n == 0)
                    break;
                done += std::size_t(n);
                r.offset += n;
                r.pos = r.fill = 0; // the buffer no longer lies just before the file offset
                continue;
            }
            const ssize_t n = ::pread(r.fd, r.buffer.data(), std::min(r.block, r.buffer.size()), off_t(r.offset));
            r.block = std::min(2 * r.block, r.buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return done > 0 ? ssize_t(done) : -1;
            if (n == 0)
                break;
            r.pos = 0;
            r.fill = std::size_t(n);
        }
        const std::size_t k = std::min(r.fill - r.pos, bytes - done);
        std::memcpy(out + done, r.buffer.data() + r.pos, k);
        r.pos += k;
        r.offset += std::int64_t(k);
        done += k;
    }
    return ssize_t(done);
}

off_t Mp3Decoder::Reader::seek(void *self, off_t offset, int whence)
{
    auto &r = *static_cast<Reader *>(self);
    std::int64_t target = 0;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = r.offset + offset;
    else if (whence == SEEK_END)
        target = r.size + offset;
    else
        return -1;
    if (target < 0)
        return -1;
    // Short jumps (skipping a frame, going back to the first) stay inside the buffer.
    const std::int64_t bufferStart = r.offset - std::int64_t(r.pos);
    if (target >= bufferStart && target <= bufferStart + std::int64_t(r.fill)) {
        r.pos = std::size_t(target - bufferStart);
        r.offset = target;
        return off_t(target);
    }
    // Reads give their offset themselves: a seek costs no system call.
    r.pos = r.fill = 0;
    r.offset = target;
    return off_t(target);
}

Mp3Decoder::~Mp3Decoder()
{
    close();
    if (m_handle)
        mpg123_delete(m_handle);
    if (m_counter)
        mpg123_delete(m_counter);
}

void Mp3Decoder::close()
{
    if (m_handle)
        mpg123_close(m_handle);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_reader.fd = -1;
    m_fileSize = 0;
    m_rate = m_channels = m_segmentRate = m_segmentChannels = 0;
    m_length = m_position = 0;
    m_parts.clear();
    m_finished = false;
}

bool Mp3Decoder::open(const std::string &path)
{
    close();
    LengthKey key;
    const int fd = openRegular(path, key);
    return fd >= 0 && openDescriptor(fd, key);
}

std::optional<KnownLength> Mp3Decoder::probe(const std::string &path)
{
    close();
    LengthKey key;
    const int fd = openRegular(path, key);
    if (fd < 0)
        return std::nullopt;
    if (const auto known = knownLengths().find(key)) {
        ::close(fd);
        return known;
    }
    if (const auto tagged = tagLength(fd, key.size)) {
        ::close(fd);
        knownLengths().store(key, *tagged);
        return tagged;
    }
    std::optional<KnownLength> measured;
    if (openDescriptor(fd, key))
        measured = KnownLength{std::int64_t(m_length / std::uint64_t(frameBytes())), m_rate, m_channels,
                               mixedSeconds(m_parts)};
    close();
    return measured;
}

bool Mp3Decoder::openDescriptor(int fd, const LengthKey &key)
{
    m_fd = fd;
    m_fileSize = key.size;
    m_path = key.path;
    m_errorAt = -1;

    initLibrary();
    if (!m_handle) {
        int err = MPG123_OK;
        m_handle = mpg123_new(nullptr, &err);
        if (!m_handle) {
            qCWarning(lcAudio, "cannot make a decoder: %s", mpg123_plain_strerror(err));
            return false;
        }
    }
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_param(m_handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    // After a seek, layer III needs the bit reservoir of the frames before the target. The
    // default of 4 frames is too few for low-bitrate VBR frames (the reservoir reaches back
    // 511 bytes, frames can be ~23 bytes of data): seeks there came out wrong for a frame.
    mpg123_param(m_handle, MPG123_PREFRAMES, 12, 0.0);
    // 16-bit output in the file's own rate and channel count; conversion for the device is
    // done later by a proper resampler.
    mpg123_format_none(m_handle);
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    m_reader.fd = m_fd;
    m_reader.buffer.resize(kReadBlock);
    m_reader.pos = m_reader.fill = 0;
    m_reader.offset = 0;
    m_reader.size = key.size;
    m_reader.block = kFirstRead;
    if (mpg123_replace_reader_handle(m_handle, &Reader::read, &Reader::seek, nullptr) != MPG123_OK
        || mpg123_open_handle(m_handle, &m_reader) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK
        || encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2 || rate <= 0) {
        qCWarning(lcAudio, "%s: not decodable: %s", m_path.c_str(), mpg123_strerror(m_handle));
        return false;
    }
    m_rate = static_cast<int>(rate);
    m_channels = channels;
    // A part at another rate or channel count comes out as it is (see segmentRate() and
    // segmentChannels()): mono parts are doubled and other rates resampled like any song.
    m_segmentRate = m_rate;
    m_segmentChannels = m_channels;

    // With a LAME/Info tag the length is exact from the tag. Without one mpg123_length() is a
    // guess from the first frames (it can be off by minutes for VBR), so count every frame.
    // Without a tag the count is all the scan changes (there is no gapless trim to adjust),
    // so a count remembered from an earlier scan of the same file stands in for it.
    long encoderDelay = -1;
    double unused = 0;
    mpg123_getstate(m_handle, MPG123_ENC_DELAY, &encoderDelay, &unused);
    off_t samples = 0;
    // A tagged file is measured every time: its scan, when it needs one, also changes how it
    // decodes.
    if (encoderDelay < 0) {
        // Counted frame by frame on the second handle, in parts at one rate each. A file at one
        // rate needs nothing but the count: one remembered stands in for it.
        const auto known = knownLengths().find(key);
        if (known && known->rate == m_rate && known->channels == m_channels && known->seconds == 0) {
            samples = off_t(known->samples);
        } else {
            auto parts = untrimmedParts();
            if (!parts || parts->empty())
                return false;
            samples = 0;
            for (const StreamPart &part : *parts)
                samples += off_t(part.samples);
            if (parts->size() > 1)
                m_parts = std::move(*parts);
        }
    } else {
        samples = mpg123_length(m_handle);
        FirstFrame frame;
        if (!readFirstFrame(m_fd, m_fileSize, frame)
            || lametag::mayBeCutOff(frame.data, frame.bytes, frame.start, m_fileSize)) {
            // The tag's count may promise more than the file holds. This handle must not scan:
            // that drops the tag's start trim, which the decode keeps (as libmpg123 plays such
            // a file). The decode ends where the file does, or at the tag's end if that comes
            // first; counted on a second handle.
            const std::int64_t trim = encoderDelay + lametag::kDecoderDelay;
            const auto total = untrimmedSamples();
            if (!total)
                return false;
            samples = off_t(std::min<std::int64_t>(*total, std::int64_t(samples) + trim) - trim);
        }
    }
    if (samples <= 0)
        return false;
    if (m_parts.empty())
        m_parts.push_back({std::uint64_t(samples), m_rate});
    knownLengths().store(key, {std::int64_t(samples), m_rate, m_channels, mixedSeconds(m_parts)});
    m_length = static_cast<std::uint64_t>(samples) * static_cast<std::uint64_t>(frameBytes());
    return true;
}

bool Mp3Decoder::makeCounter()
{
    if (!m_counter) {
        int err = MPG123_OK;
        m_counter = mpg123_new(nullptr, &err);
        if (!m_counter)
            return false;
        mpg123_param(m_counter, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_param(m_counter, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    }
    return true;
}

bool Mp3Decoder::openCounter(Reader &reader)
{
    if (!makeCounter())
        return false;
    reader.fd = m_fd;
    reader.buffer.resize(kReadBlock);
    reader.size = m_fileSize;
    reader.block = kReadBlock;
    return mpg123_replace_reader_handle(m_counter, &Reader::read, &Reader::seek, nullptr) == MPG123_OK
           && mpg123_open_handle(m_counter, &reader) == MPG123_OK;
}

std::optional<std::vector<StreamPart>> Mp3Decoder::untrimmedParts()
{
    Reader reader;
    std::optional<std::vector<StreamPart>> parts;
    if (openCounter(reader)) {
        parts.emplace();
        // Frame headers only, nothing decoded: what a scan reads, with each frame's rate.
        for (;;) {
            const int rc = mpg123_framebyframe_next(m_counter);
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break; // the end, or damage: where libmpg123's own scan stops too
            mpg123_frameinfo2 info = {};
            const int spf = mpg123_spf(m_counter);
            if (mpg123_info2(m_counter, &info) != MPG123_OK || spf <= 0)
                break;
            if (parts->empty() || parts->back().rate != int(info.rate))
                parts->push_back({0, int(info.rate)});
            parts->back().samples += std::uint64_t(spf);
        }
    }
    mpg123_close(m_counter);
    return parts;
}

std::optional<std::int64_t> Mp3Decoder::untrimmedSamples()
{
    Reader reader;
    std::optional<std::int64_t> samples;
    if (openCounter(reader) && mpg123_scan(m_counter) == MPG123_OK) {
        const off_t n = mpg123_length(m_counter);
        if (n > 0)
            samples = n;
    }
    mpg123_close(m_counter);
    return samples;
}

std::size_t Mp3Decoder::read(unsigned char *out, std::size_t capacity)
{
    if (m_finished)
        return 0;
    // Never hand out more than the length promised, so that playing to the end always ends
    // exactly at lengthBytes().
    const std::size_t frame = 2 * static_cast<std::size_t>(m_segmentChannels);
    const std::uint64_t left = m_length / std::uint64_t(frameBytes()) - m_position;
    if (left == 0) {
        m_finished = true;
        return 0;
    }
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity / frame, left)) * frame;
    std::size_t total = 0;
    while (total < capacity) {
        size_t done = 0;
        const int rc = mpg123_read(m_handle, out + total, capacity - total, &done);
        total += done;
        if (rc == MPG123_OK)
            continue;
        if (rc == MPG123_NEW_FORMAT) {
            // Also after a resync, in the same format. A new rate or channel count ends this
            // read: what follows is in that format.
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(m_handle, &rate, &channels, &encoding);
            if (rate > 0 && (rate != m_segmentRate || channels != m_segmentChannels)) {
                m_segmentRate = int(rate);
                m_segmentChannels = channels;
                break;
            }
            continue;
        }
        if (rc == MPG123_ERR) {
            // Damage longer than libmpg123's resync reach: it has skipped some of it. Decoding
            // goes on from there for as long as it gets further into the file, as it does for
            // shorter damage on its own.
            const off_t at = mpg123_tell_stream(m_handle);
            qCWarning(lcAudio, "decode error in %s at byte %lld: %s", m_path.c_str(), static_cast<long long>(at),
                      mpg123_strerror(m_handle));
            if (at > m_errorAt) {
                m_errorAt = at;
                continue;
            }
        }
        // MPG123_DONE, or an error it cannot get past: the stream ends where it broke.
        m_finished = true;
        break;
    }
    m_position += total / frame;
    return total;
}

bool Mp3Decoder::seek(std::uint64_t bytePos)
{
    if (bytePos > m_length)
        return false;
    const auto frame = static_cast<off_t>(bytePos / static_cast<std::uint64_t>(frameBytes()));
    if (mpg123_seek(m_handle, frame, SEEK_SET) < 0)
        return false;
    m_finished = false;
    m_errorAt = -1;
    m_position = static_cast<std::uint64_t>(frame);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(m_handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
        m_segmentRate = int(rate);
        m_segmentChannels = channels;
    }
    return true;
}

double partsSeconds(const std::vector<StreamPart> &parts, double samples)
{
    double seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double here = i + 1 == parts.size() ? samples : std::min(samples, double(parts[i].samples));
        seconds += here / parts[i].rate;
        samples -= here;
        if (samples <= 0)
            break;
    }
    return seconds;
}
