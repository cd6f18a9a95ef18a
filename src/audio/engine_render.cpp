// The engine's device and worker side: the device's clock, decoding ahead, the buffers handed
// to the device, and the end-of-stream news.

#include "engine.h"

#include "engine_limits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

bool Engine::clockLiveLocked(Clock::time_point now) const
{
    // A running device asks for a buffer every buffer's time: four missing ones mean it stalled,
    // was lost or has closed.
    return m_clockFrames > 0 && m_output.deviceOpen()
           && now - m_clockAt < framesToDuration(4 * std::uint64_t(m_clockFrames));
}

bool Engine::scheduleWholeLocked(AudioHandle handle, Stream &stream, Clock::time_point now)
{
    // A song that ends inside the buffer it starts in would be told ended too late for the next
    // one to follow it: all of it goes behind what the next buffer gets now, and its end is told
    // at once. Only while nothing else plays, so that no playing stream is moved.
    if (!stream.decodeEnded)
        return false;
    for (const auto &entry : m_streams) {
        if (entry.second->status == BASS_ACTIVE_PLAYING)
            return false;
    }
    std::size_t at = m_tailBytes;
    if (stream.startFrame > m_frames)
        at = std::max(at, std::size_t(stream.startFrame - m_frames) * kDeviceFrameBytes);
    const std::size_t bytes = stream.ahead.size();
    if (at + bytes > m_tail.size())
        return false;
    std::memset(m_tail.data() + m_tailBytes, 0, at - m_tailBytes);
    stream.pull(m_tail.data() + at, bytes);
    stream.startFrame = 0;
    m_tailBytes = at + bytes;
    m_ended.push_back(handle);
    m_endHandle = handle;
    m_endFrame = m_frames + m_tailBytes / kDeviceFrameBytes;
    m_endHeardAt = clockLiveLocked(now) ? m_clockAt + framesToDuration(m_endFrame - m_clockFirst)
                                        : now + framesToDuration(m_tailBytes / kDeviceFrameBytes);
    return true;
}

std::uint64_t Engine::heardFrameLocked(Clock::time_point now) const
{
    const double since = std::chrono::duration<double>(now - m_clockAt).count();
    return m_clockFirst + std::uint64_t(std::clamp(since * kDeviceRate, 0.0, double(m_clockFrames)));
}

std::uint64_t Engine::startFrameLocked(Clock::time_point now) const
{
    // After a tail still to be rendered: right behind it, gapless. With no device running: as
    // soon as one is. Otherwise one buffer after the frame heard just now, which the next buffer
    // always reaches: the start latency is the same wherever the device is in its buffer.
    if (m_tailBytes > 0 || !clockLiveLocked(now))
        return 0;
    return heardFrameLocked(now) + m_clockFrames;
}

bool Engine::secondsToFollow(AudioHandle handle, double &seconds) const
{
    std::lock_guard lock(m_mutex);
    if (handle == 0 || handle != m_endHandle)
        return false;
    const Clock::time_point now = Clock::now();
    if (clockLiveLocked(now)) {
        // Counted in the device's frames, which is what the listener hears, whatever the
        // device's rate against this machine's clock.
        seconds = (double(m_endFrame) - double(heardFrameLocked(now)) - double(m_clockFrames))
                  / kDeviceRate;
    } else {
        // A play opens the device and starts at its first buffer.
        seconds = std::chrono::duration<double>(m_endHeardAt - now).count();
    }
    return true;
}

std::size_t Engine::fill(Stream &stream, std::size_t limit, bool onlyWhilePlaying)
{
    std::lock_guard decode(stream.decodeMutex);
    std::size_t done = 0;
    while (done < limit) {
        std::size_t room = 0;
        {
            std::lock_guard lock(m_mutex);
            if (stream.released || stream.decodeEnded
                || (onlyWhilePlaying && stream.status != BASS_ACTIVE_PLAYING))
                return done;
            room = stream.ahead.freeSpace();
        }
        if (room < kMinRoom && room < limit - done)
            return done;
        room = std::min({room, kStepBytes, limit - done});
        bool ended = false;
        const std::size_t n = stream.produce(stream.chunk, room, ended);
        {
            std::lock_guard lock(m_mutex);
            stream.ahead.write(stream.chunk.data(), n);
            if (ended)
                stream.decodeEnded = true;
        }
        done += n;
        if (ended || n == 0)
            return done;
    }
    return done;
}

void Engine::workerLoop()
{
    std::unique_lock lock(m_mutex);
    std::vector<std::shared_ptr<Stream>> hungry;
    std::vector<AudioHandle> ended;
    while (!m_quit) {
        if (m_wantedStale)
            updateWantedLocked();
        if (!m_ended.empty()) {
            ended.assign(m_ended.begin(), m_ended.end());
            m_ended.clear(); // keeps its room: the device thread appends without allocating
            const AudioEndedCallback callback = m_endedCallback;
            void *context = m_endedContext;
            lock.unlock();
            for (AudioHandle handle : ended)
                if (callback)
                    callback(handle, context);
            lock.lock();
            continue;
        }
        for (const auto &entry : m_streams) {
            const Stream &s = *entry.second;
            if (s.status == BASS_ACTIVE_PLAYING && !s.decodeEnded && s.ahead.freeSpace() >= kMinRoom)
                hungry.push_back(entry.second);
        }
        if (hungry.empty()) {
            // Woken by play, by the device thread when a buffer runs low or a stream ended, and
            // by shutdown: no wake-ups while nothing plays.
            m_wake.wait(lock);
            continue;
        }
        lock.unlock();
        for (const auto &s : hungry)
            fill(*s, kAheadBytes, true);
        hungry.clear(); // a stream freed meanwhile is destroyed here, outside the lock
        lock.lock();
    }
}

void Engine::render(unsigned char *out, std::size_t bytes)
{
    std::memset(out, 0, bytes);
    const Clock::time_point now = Clock::now();
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t frames = bytes / kDeviceFrameBytes;
        const std::uint64_t first = m_frames; // the device frame of out[0]
        m_frames += frames;
        m_clockFirst = first;
        m_clockFrames = frames;
        m_clockAt = now;
        const auto ended = [&](AudioHandle handle, std::uint64_t endFrame) {
            m_ended.push_back(handle);
            m_endHandle = handle;
            m_endFrame = endFrame;
            wake = true;
        };
        std::size_t at = 0;
        if (m_tailBytes > 0) {
            at = std::min(m_tailBytes, bytes);
            std::memcpy(out, m_tail.data(), at);
            std::memmove(m_tail.data(), m_tail.data() + at, m_tailBytes - at);
            m_tailBytes -= at;
        }
        bool firstStream = true;
        for (const auto &entry : m_streams) {
            Stream &s = *entry.second;
            if (s.status != BASS_ACTIVE_PLAYING)
                continue;
            std::size_t from = 0; // where its sound begins in this buffer
            if (s.startFrame > first) {
                if (s.startFrame - first >= frames)
                    continue; // it starts in a later buffer
                from = std::size_t(s.startFrame - first) * kDeviceFrameBytes;
            }
            s.startFrame = 0;
            std::size_t got = 0;
            if (firstStream) {
                // A song started after the last one's tail follows it without a gap.
                from = std::max(from, at);
                got = s.pull(out + from, bytes - from);
                firstStream = false;
            } else {
                // Only one stream plays in practice; a second one is mixed in, clipped.
                got = s.pull(m_mix.data(), std::min(bytes - from, m_mix.size()));
                for (std::size_t i = 0; i + 1 < got; i += 2) {
                    std::int16_t a, b;
                    std::memcpy(&a, out + from + i, 2);
                    std::memcpy(&b, m_mix.data() + i, 2);
                    const auto sum = std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
                    std::memcpy(out + from + i, &sum, 2);
                }
            }
            if (s.status != BASS_ACTIVE_PLAYING) {
                ended(entry.first, first + (from + got) / kDeviceFrameBytes);
            } else if (s.decodeEnded && m_tailBytes == 0 && s.ahead.size() <= bytes
                       && s.ahead.size() <= m_tail.size()) {
                // The rest fits into the next buffer: take it now and tell the end, so the
                // next song has a buffer's time to start and follow it seamlessly.
                m_tailBytes = s.pull(m_tail.data(), s.ahead.size());
                ended(entry.first, first + frames + m_tailBytes / kDeviceFrameBytes);
            } else if (!s.decodeEnded && s.ahead.freeSpace() >= kMinRoom) {
                wake = true;
            }
        }
        if (at > 0 || !firstStream)
            m_silentSinceDrop = false;
        // Kept for when no device runs any more; refined by every buffer up to the end's own.
        if (m_endFrame >= first)
            m_endHeardAt = now + framesToDuration(m_endFrame - first);
        // The output is told by the worker: this thread takes none of the output's locks.
        if (wantedLocked() != m_wantedTold) {
            m_wantedStale = true;
            wake = true;
        }
    }
    applyVolume(out, bytes, m_volume.load(std::memory_order_relaxed));
    if (wake)
        m_wake.notify_one();
}

void Engine::applyVolume(unsigned char *data, std::size_t bytes, float volume)
{
    if (volume >= 1.0f)
        return; // untouched, bit for bit
    if (volume <= 0.0f) {
        std::memset(data, 0, bytes);
        return;
    }
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, data + i, 2);
        sample = std::int16_t(std::lrintf(float(sample) * volume));
        std::memcpy(data + i, &sample, 2);
    }
}

std::uint64_t Engine::renderToEnd(AudioHandle handle, Sink sink, void *context)
{
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        stream = find(handle);
        if (!stream || stream->status == BASS_ACTIVE_PLAYING)
            return kAudioFailed64;
        if (stream->ahead.capacity() == 0)
            stream->ahead.reset(kAheadBytes);
    }
    std::vector<unsigned char> buffer(std::size_t(kDeviceBufferFrames) * kDeviceFrameBytes);
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t produced = fill(*stream, kAheadBytes, false);
        std::size_t got = 0;
        bool finished = false;
        {
            std::lock_guard lock(m_mutex);
            if (stream->released)
                return kAudioFailed64;
            got = stream->pull(buffer.data(), buffer.size());
            // A decoder that gives nothing without saying it ended would loop here forever.
            finished = (stream->ahead.size() == 0 && stream->decodeEnded) || (got == 0 && produced == 0);
        }
        applyVolume(buffer.data(), got, m_volume.load(std::memory_order_relaxed));
        if (got > 0 && sink)
            sink(buffer.data(), got, context);
        total += got;
        if (finished)
            return total;
    }
}
