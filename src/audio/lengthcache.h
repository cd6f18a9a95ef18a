#pragma once
// Exact lengths already measured, so that a file is scanned once however often it is opened
// (the length probe, then the stream that plays it). Keyed by path, size and modification
// time: a file changed on disk is measured again. Safe from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct LengthKey
{
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const LengthKey &) const = default;
};

class LengthCache
{
public:
    explicit LengthCache(std::size_t capacity) : m_capacity(capacity) {}

    // The sample count stored for exactly this key.
    std::optional<std::int64_t> find(const LengthKey &key);
    // Keeps the sample count; the entry used longest ago makes room when the table is full.
    void store(const LengthKey &key, std::int64_t samples);

private:
    struct Entry
    {
        LengthKey key;
        std::int64_t samples = 0;
        std::uint64_t lastUse = 0;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::uint64_t m_clock = 0;
    const std::size_t m_capacity;
};
