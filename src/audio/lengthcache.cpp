/*
 * Looks up and records measured lengths in one mutex-guarded table, with each path hashed before
 * the lock is taken.
 */
#include "lengthcache.h"

#include <functional>
#include <string_view>

LengthCache::Digest LengthCache::digest(const std::string &path)
{
    // Two unrelated 64-bit hashes: the library's, and FNV-1a.
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    // Unsigned, because a signed byte 0xE9 would sign-extend and flip the hash's upper 56 bits
    // too.
    for (const unsigned char c : path) {
        fnv ^= c;
        fnv *= 0x100000001b3ull;
    }
    // The first half also picks the bucket (DigestHash); a match needs both halves equal.
    return {std::uint64_t(std::hash<std::string_view>{}(path)), fnv};
}

std::optional<KnownLength> LengthCache::find(const LengthKey &key) const
{
    const Digest d = digest(key.path);
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(d);
    // A stale entry counts as a miss but stays until store overwrites it.
    if (it == m_entries.end() || it->second.size != key.size || it->second.mtimeNs != key.mtimeNs)
        return std::nullopt;
    return it->second.length;
}

void LengthCache::store(const LengthKey &key, const KnownLength &length)
{
    const Digest d = digest(key.path);
    std::lock_guard lock(m_mutex);
    m_entries.insert_or_assign(d, Entry{key.size, key.mtimeNs, length});
}

std::size_t LengthCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void LengthCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries = {};
}

LengthCache &knownLengths()
{
    // Built on the first call; the language makes concurrent first calls wait for it.
    static LengthCache cache;
    return cache;
}
