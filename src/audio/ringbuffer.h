#pragma once
// Fixed-capacity FIFO of bytes between one producer thread and one consumer thread, without a
// lock: the decode side writes and marks the end, the device side reads. reset() allocates and
// clears it before either side has it; it is not safe once they do. size() and freeSpace() are
// snapshots from any thread; the other side only ever adds to what the reader may read and to
// what the writer may write, so neither is ever promised more than there is.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

class RingBuffer
{
public:
    void reset(std::size_t capacity)
    {
        m_data.assign(capacity, 0);
        m_write.store(0, std::memory_order_relaxed);
        m_read.store(0, std::memory_order_relaxed);
        m_ended.store(false, std::memory_order_relaxed);
    }
    std::size_t capacity() const { return m_data.size(); }
    std::size_t size() const
    {
        // The read count first: it never passes the write count loaded after it.
        const std::size_t r = m_read.load(std::memory_order_acquire);
        return m_write.load(std::memory_order_acquire) - r;
    }
    std::size_t freeSpace() const { return m_data.size() - size(); }

    // Producer: appends as much as fits; returns the bytes taken.
    std::size_t write(const unsigned char *src, std::size_t n)
    {
        const std::size_t r = m_read.load(std::memory_order_acquire);
        const std::size_t w = m_write.load(std::memory_order_relaxed);
        n = std::min(n, m_data.size() - (w - r));
        if (n == 0)
            return 0;
        const std::size_t at = w % m_data.size();
        const std::size_t first = std::min(n, m_data.size() - at);
        std::memcpy(m_data.data() + at, src, first);
        std::memcpy(m_data.data(), src + first, n - first);
        m_write.store(w + n, std::memory_order_release);
        return n;
    }
    // Producer: nothing follows what was written so far.
    void markEnded() { m_ended.store(true, std::memory_order_release); }

    // Consumer: removes up to n bytes from the front into dst; returns the bytes given.
    std::size_t read(unsigned char *dst, std::size_t n)
    {
        const std::size_t w = m_write.load(std::memory_order_acquire);
        const std::size_t r = m_read.load(std::memory_order_relaxed);
        n = std::min(n, w - r);
        if (n == 0)
            return 0;
        const std::size_t at = r % m_data.size();
        const std::size_t first = std::min(n, m_data.size() - at);
        std::memcpy(dst, m_data.data() + at, first);
        std::memcpy(dst + first, m_data.data(), n - first);
        m_read.store(r + n, std::memory_order_release);
        return n;
    }
    // Whether the producer has written everything it will.
    bool ended() const { return m_ended.load(std::memory_order_acquire); }
    // Consumer: everything written has been read and nothing more comes. The end mark is read
    // first, so that no byte written before it is missed.
    bool drained() const { return ended() && size() == 0; }

private:
    std::vector<unsigned char> m_data;
    // Bytes written and read since reset, counted on without wrapping at the capacity.
    std::atomic<std::size_t> m_write{0};
    std::atomic<std::size_t> m_read{0};
    std::atomic<bool> m_ended{false};
};
