#include "lengthcache.h"

#include <algorithm>

std::optional<std::int64_t> LengthCache::find(const LengthKey &key)
{
    std::lock_guard lock(m_mutex);
    for (Entry &e : m_entries) {
        if (e.key == key) {
            e.lastUse = ++m_clock;
            return e.samples;
        }
    }
    return std::nullopt;
}

void LengthCache::store(const LengthKey &key, std::int64_t samples)
{
    std::lock_guard lock(m_mutex);
    // A path keeps one entry: its older versions can never match again.
    std::erase_if(m_entries, [&](const Entry &e) { return e.key.path == key.path; });
    if (m_entries.size() >= m_capacity && !m_entries.empty()) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
            [](const Entry &a, const Entry &b) { return a.lastUse < b.lastUse; });
        m_entries.erase(oldest);
    }
    m_entries.push_back({key, samples, ++m_clock});
}
