#pragma once
// Fixed-capacity FIFO of bytes. Not synchronised: its owner guards it.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

class RingBuffer
{
public:
    void reset(std::size_t capacity)
    {
        m_data.assign(capacity, 0);
        m_head = 0;
        m_size = 0;
    }
    void clear()
    {
        m_head = 0;
        m_size = 0;
    }
    std::size_t capacity() const { return m_data.size(); }
    std::size_t size() const { return m_size; }
    std::size_t freeSpace() const { return m_data.size() - m_size; }

    // Appends as much as fits; returns the bytes taken.
    std::size_t write(const unsigned char *src, std::size_t n)
    {
        n = std::min(n, freeSpace());
        std::size_t tail = (m_head + m_size) % capacityOrOne();
        const std::size_t first = std::min(n, m_data.size() - tail);
        std::memcpy(m_data.data() + tail, src, first);
        std::memcpy(m_data.data(), src + first, n - first);
        m_size += n;
        return n;
    }

    // Removes up to n bytes from the front into dst; returns the bytes given.
    std::size_t read(unsigned char *dst, std::size_t n)
    {
        n = std::min(n, m_size);
        const std::size_t first = std::min(n, m_data.size() - m_head);
        std::memcpy(dst, m_data.data() + m_head, first);
        std::memcpy(dst + first, m_data.data(), n - first);
        m_head = (m_head + n) % capacityOrOne();
        m_size -= n;
        return n;
    }

private:
    std::size_t capacityOrOne() const { return m_data.empty() ? 1 : m_data.size(); }

    std::vector<unsigned char> m_data;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};
