#pragma once
// One MP3 file decoded to 16-bit PCM, each part in its own rate and channel count.
//
// Not thread-safe: the owner serialises every call (see Stream::decodeMutex).

#include "lengthcache.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct mpg123_handle_struct;

// A stretch of a stream at one rate, in decode order. A file joined from files at different
// rates has several; its samples count alike in bytes, each part's at its own rate in seconds.
struct StreamPart
{
    std::uint64_t samples = 0;
    int rate = 0;
};

// Seconds of the first `samples` samples of a stream made of these parts (the last part
// reaching as far as needed).
double partsSeconds(const std::vector<StreamPart> &parts, double samples);

class Mp3Decoder
{
public:
    Mp3Decoder() = default;
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder &) = delete;
    Mp3Decoder &operator=(const Mp3Decoder &) = delete;

    // Opens a regular, decodable file and measures its exact length. Fails at once, without
    // blocking, for FIFOs, directories and devices. The path is UTF-8. A file open before is
    // closed first; the libmpg123 handle is made once and kept for every later file.
    bool open(const std::string &path);
    // Lets go of the file; the handle stays for the next open().
    void close();

    // The length open() measures, or nothing where open() fails. A length measured before in
    // this run (same path, size and modification time) is taken without reading the file, and
    // one a LAME tag states fully is read from it without starting libmpg123. Leaves the
    // decoder closed.
    std::optional<KnownLength> probe(const std::string &path);

    // The stream's format: its first part's, in which lengths and positions count.
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int frameBytes() const { return 2 * m_channels; }
    // The format of what the next read() gives: a file joined from parts at different rates
    // or channel counts changes it between reads.
    int segmentRate() const { return m_segmentRate; }
    int segmentChannels() const { return m_segmentChannels; }
    // Every sample from start to end, at frameBytes() each, whatever the part's channels.
    std::uint64_t lengthBytes() const { return m_length; }
    // The parts at different rates that open() found, their samples summing to the length:
    // one for a file at one rate throughout, and for every file whose length a tag states.
    const std::vector<StreamPart> &parts() const { return m_parts; }

    // Decodes up to capacity bytes (a multiple of 2 * segmentChannels()) into out, all in one
    // format: a read stops where the rate or the channel count changes. Returns the bytes
    // written; 0 at the end of the stream, after which finished() is true, or where the format
    // changes. Samples count alike in any format: lengthBytes() is their sum. Damage inside
    // the file is skipped as libmpg123 resyncs; only damage it cannot get past ends it early.
    std::size_t read(unsigned char *out, std::size_t capacity);
    bool finished() const { return m_finished; }

    // Moves to a sample-exact byte position (rounded down to a whole frame, at most the
    // length). The next read() starts there.
    bool seek(std::uint64_t bytePos);

private:
    bool openDescriptor(int fd, const LengthKey &key);
    // Every sample the open file's frames decode to, no trim at either end; by a scan on a
    // handle of its own.
    std::optional<std::int64_t> untrimmedSamples();
    // The same count, frame by frame, in parts at one rate each: for a file without a tag,
    // which has no trim. Nothing where the file cannot be read.
    std::optional<std::vector<StreamPart>> untrimmedParts();
    bool makeCounter();
    struct Reader;
    // The second handle opened on this file, read through reader (which must outlive the
    // handle's use); the caller closes it, whether or not this succeeded.
    bool openCounter(Reader &reader);

    // libmpg123 reads a few bytes at a time, several times a frame; as system calls that made
    // a scan of a long file cost seconds. This hands it the file through one large buffer,
    // read with pread so that its seeks (several at every open) cost no system call.
    struct Reader
    {
        int fd = -1;
        std::vector<unsigned char> buffer;
        std::size_t pos = 0;   // next byte of buffer to hand out
        std::size_t fill = 0;  // bytes of buffer that hold file data
        std::size_t block = 0; // bytes the next refill asks for: small at first, then all
        std::int64_t offset = 0; // file offset of buffer[pos]
        std::int64_t size = 0;   // the file's size when opened, for seeks from its end
        static ssize_t read(void *self, void *dst, std::size_t bytes);
        static off_t seek(void *self, off_t offset, int whence);
    };

    mpg123_handle_struct *m_handle = nullptr;
    mpg123_handle_struct *m_counter = nullptr; // made for the first cut-off file, then kept
    int m_fd = -1;
    Reader m_reader;
    std::int64_t m_fileSize = 0;
    std::string m_path;         // for the log
    std::int64_t m_errorAt = -1; // where in the file the last decode error left the decoder
    int m_rate = 0;
    int m_segmentRate = 0;
    int m_segmentChannels = 0;
    int m_channels = 0;
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0; // sample of the next read()
    std::vector<StreamPart> m_parts;
    bool m_finished = false;
};
