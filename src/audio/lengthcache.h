#pragma once
// Exact lengths already measured, so that a file is measured once a run however often it is
// opened or saved into a playlist. Keyed by path, size and modification time: a file changed
// on disk is measured again. Every file is kept, so an entry is small: the path is held as a
// 128-bit digest, not as text. Safe from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct LengthKey
{
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const LengthKey &) const = default;
};

struct KnownLength
{
    std::int64_t samples = 0; // per channel
    int rate = 0;
    int channels = 0;
    // For a file whose parts differ in rate: the seconds they last, each at its own rate.
    // 0 for a file at one rate, which lasts samples / rate.
    double seconds = 0;
    bool operator==(const KnownLength &) const = default;
};

class LengthCache
{
public:
    // What was stored for exactly this key.
    std::optional<KnownLength> find(const LengthKey &key) const;
    // A path keeps one entry: its older versions can never match again.
    void store(const LengthKey &key, const KnownLength &length);
    std::size_t size() const;
    void clear();

private:
    struct Digest
    {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        bool operator==(const Digest &) const = default;
    };
    struct DigestHash
    {
        std::size_t operator()(const Digest &d) const { return std::size_t(d.a); }
    };
    struct Entry
    {
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        KnownLength length;
    };
    static Digest digest(const std::string &path);

    mutable std::mutex m_mutex;
    std::unordered_map<Digest, Entry, DigestHash> m_entries;
};

// The one table of the run.
LengthCache &knownLengths();
