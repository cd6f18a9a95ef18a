// The engine's device and worker side: the device's clock, decoding ahead, the buffers handed
// to the device, what passes to the device side and how it applies it, and the end-of-stream
// news.

#include "engine.h"

#include "engine_limits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

bool Engine::clockLive(const Published &p, Clock::time_point now) const
{
    // A running device asks for a buffer every buffer's time: four missing ones mean it stalled,
    // was lost or has closed.
    return p.clockFrames > 0 && m_output.deviceOpen()
           && now - timeAt(p.clockAt) < framesToDuration(4 * p.clockFrames);
}

std::uint64_t Engine::heardFrame(const Published &p, Clock::time_point now)
{
    const double since = std::chrono::duration<double>(now - timeAt(p.clockAt)).count();
    return p.clockFirst + std::uint64_t(std::clamp(since * kDeviceRate, 0.0, double(p.clockFrames)));
}

std::uint64_t Engine::startFrameAt(const Published &p, Clock::time_point now) const
{
    // After a tail still to be rendered (or a whole song on its way there): right behind it,
    // gapless. With no device running: as soon as one is. Otherwise one buffer after the frame
    // heard just now, which the next buffer always reaches: the start latency is the same
    // wherever the device is in its buffer.
    if (p.tailBytes > 0 || m_applied.load() < m_wholeSeq || !clockLive(p, now))
        return 0;
    return heardFrame(p, now) + p.clockFrames;
}

bool Engine::secondsToFollow(AudioHandle handle, double &seconds) const
{
    std::lock_guard lock(m_mutex);
    const Published p = m_published.load();
    if (handle == 0 || handle != p.endHandle)
        return false;
    const auto stream = find(handle);
    if (stream && stream->playGen != p.endGen)
        return false; // played again since
    const Clock::time_point now = Clock::now();
    if (clockLive(p, now)) {
        // Counted in the device's frames, which is what the listener hears, whatever the
        // device's rate against this machine's clock.
        seconds = (double(p.endFrame) - double(heardFrame(p, now)) - double(p.clockFrames))
                  / kDeviceRate;
    } else {
        // A play opens the device and starts at its first buffer.
        seconds = std::chrono::duration<double>(timeAt(p.endHeardAt) - now).count();
    }
    return true;
}

void Engine::kick()
{
    m_kick.fetch_add(1, std::memory_order_release);
    m_kick.notify_one();
}

void Engine::collectLocked(std::vector<std::shared_ptr<void>> &garbage)
{
    const std::uint64_t applied = m_applied.load();
    auto keep = m_retired.begin();
    for (auto &entry : m_retired) {
        if (entry.first <= applied)
            garbage.push_back(std::move(entry.second));
        else
            *keep++ = std::move(entry);
    }
    m_retired.erase(keep, m_retired.end());
}

bool Engine::wholeFitsLocked(AudioHandle handle, const Stream &stream, const Published &p,
                             std::uint64_t startFrame) const
{
    // Only while nothing else plays, so that no playing stream is moved. The device side places
    // it by its own count, which can only have shrunk since p was published; where that still
    // does not fit, it plays the stream as any other.
    if (!stream.ahead->ended())
        return false;
    for (const auto &entry : m_streams)
        if (entry.first != handle && playingLocked(*entry.second))
            return false;
    std::size_t at = p.tailBytes;
    if (startFrame > p.frames)
        at = std::max(at, std::size_t(startFrame - p.frames) * kDeviceFrameBytes);
    return at + stream.ahead->size() <= kWholeBytes;
}

void Engine::publishLocked()
{
    m_clock.tailBytes = m_tailBytes;
    m_published.store(m_clock);
}

void Engine::publishProgress(Stream &stream)
{
    stream.progress.store(Stream::packProgress(stream.dSeekGen, stream.dAtEnd, stream.dConsumed));
}

void Engine::endedLocked(Stream &stream, AudioHandle handle, std::uint64_t endFrame)
{
    m_ended.push(handle); // full only if the worker has not run for a thousand songs
    m_clock.endHandle = handle;
    m_clock.endFrame = endFrame;
    m_clock.endGen = stream.dRun >> 2;
}

void Engine::applyCommandsLocked(Clock::time_point now)
{
    Command c;
    bool forgot = false;
    std::uint64_t applied = 0;
    while (m_commands.pop(c)) {
        Stream &s = *c.stream;
        s.dHandle = c.handle;
        switch (c.kind) {
        case Command::Kind::Play:
            s.dRing = c.ring;
            s.dRun = c.run;
            s.dStartFrame = c.startFrame;
            if (!s.dVoice) {
                s.dVoice = true;
                m_voices.push_back(&s); // room reserved at the start
            }
            break;
        case Command::Kind::Whole:
            s.dRing = c.ring;
            applyWholeLocked(c, now);
            break;
        case Command::Kind::Seek:
            s.dRing = c.ring;
            s.dSeekGen = c.seekGen;
            s.dConsumed = 0;
            s.dAtEnd = false;
            publishProgress(s);
            break;
        case Command::Kind::Halt:
            break; // its play is marked halted: the next buffer lets it go
        case Command::Kind::Forget:
            s.dVoice = false;
            forgot = true;
            break;
        case Command::Kind::Change:
            break;
        }
        if (c.change.any()) {
            // A change meant for a device that has gone is not done to the one that followed it.
            if (c.change.device != m_change.device)
                m_change = QueueChange{};
            m_change.device = c.change.device;
            m_change.drop = m_change.drop || c.change.drop;
            // Of a hold and a resume not yet done, the later one stands.
            if (c.change.hold) {
                m_change.hold = true;
                m_change.resume = false;
            }
            if (c.change.resume) {
                m_change.resume = true;
                m_change.hold = false;
            }
        }
        ++applied;
    }
    if (forgot)
        std::erase_if(m_voices, [](const Stream *s) { return !s->dVoice; });
    // Counted only now: what a command let go of may be freed from this moment on.
    if (applied > 0)
        m_applied.fetch_add(applied, std::memory_order_release);
}

void Engine::applyWholeLocked(const Command &c, Clock::time_point now)
{
    // A song that ends inside the buffer it starts in would be told ended too late for the next
    // one to follow it: all of it goes behind what the next buffer gets now, and its end is told
    // at once. Only while nothing else plays, so that no playing stream is moved.
    Stream &s = *c.stream;
    s.dRun = c.run | Stream::kRunEnded; // the control side handed it over ended
    s.dStartFrame = c.startFrame;
    bool others = false;
    for (const Stream *v : m_voices)
        others = others || (v != &s && v->run.load() == v->dRun && !(v->dRun & Stream::kRunEnded));
    std::size_t at = m_tailBytes;
    if (c.startFrame > m_clock.frames)
        at = std::max(at, std::size_t(c.startFrame - m_clock.frames) * kDeviceFrameBytes);
    const std::size_t bytes = c.ring->size();
    if (others || !c.ring->ended() || at + bytes > m_tail.size()) {
        // Played as any other; its end was told already, when its last byte goes.
        if (!s.dVoice) {
            s.dVoice = true;
            m_voices.push_back(&s);
        }
        m_ended.push(c.handle);
        kick();
        return;
    }
    std::memset(m_tail.data() + m_tailBytes, 0, at - m_tailBytes);
    const std::size_t got = c.ring->read(m_tail.data() + at, bytes);
    s.dConsumed += got;
    s.dAtEnd = true;
    s.dStartFrame = 0;
    publishProgress(s);
    if (s.dVoice) {
        s.dVoice = false;
        std::erase_if(m_voices, [](const Stream *v) { return !v->dVoice; });
    }
    m_tailBytes = at + got;
    endedLocked(s, c.handle, m_clock.frames + m_tailBytes / kDeviceFrameBytes);
    m_clock.endHeardAt = (clockLive(m_clock, now)
                              ? timeAt(m_clock.clockAt) + framesToDuration(m_clock.endFrame - m_clock.clockFirst)
                              : now + framesToDuration(m_tailBytes / kDeviceFrameBytes))
                             .time_since_epoch()
                             .count();
    publishLocked();
    kick();
}

std::size_t Engine::fill(Stream &stream, std::size_t limit, bool onlyWhilePlaying)
{
    std::lock_guard decode(stream.decodeMutex);
    RingBuffer *ring = nullptr;
    {
        std::lock_guard lock(m_mutex);
        ring = stream.ahead.get(); // replaced only with decodeMutex held
    }
    if (!ring)
        return 0;
    std::size_t done = 0;
    while (done < limit) {
        {
            std::lock_guard lock(m_mutex);
            if (stream.released || ring->ended() || (onlyWhilePlaying && !playingLocked(stream)))
                return done;
        }
        std::size_t room = ring->freeSpace();
        if (room < kMinRoom && room < limit - done)
            return done;
        room = std::min({room, kStepBytes, limit - done});
        bool ended = false;
        const std::size_t n = stream.produce(stream.chunk, room, ended);
        ring->write(stream.chunk.data(), n);
        if (ended)
            ring->markEnded();
        done += n;
        if (ended || n == 0)
            return done;
    }
    return done;
}

void Engine::workerLoop()
{
    std::vector<std::shared_ptr<Stream>> hungry;
    std::vector<AudioHandle> ended;
    std::vector<std::shared_ptr<void>> garbage;
    while (!m_quit.load()) {
        const std::uint32_t seen = m_kick.load(std::memory_order_acquire);
        if (m_applied.load() < m_pushed.load()) {
            // Commands that no buffer has applied (none comes while no device is open).
            std::lock_guard device(m_deviceMutex);
            applyCommandsLocked(Clock::now());
            publishLocked();
        }
        AudioHandle handle = 0;
        while (m_ended.pop(handle))
            ended.push_back(handle);
        AudioEndedCallback callback = nullptr;
        void *context = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_wantedStale.load())
                updateWantedLocked();
            collectLocked(garbage);
            callback = m_endedCallback;
            context = m_endedContext;
            for (const auto &entry : m_streams) {
                const Stream &s = *entry.second;
                if (playingLocked(s) && s.ahead && !s.ahead->ended() && s.ahead->freeSpace() >= kMinRoom)
                    hungry.push_back(entry.second);
            }
        }
        garbage.clear(); // streams and rings the device side has let go of, outside the locks
        for (AudioHandle h : ended)
            if (callback)
                callback(h, context);
        for (const auto &s : hungry)
            fill(*s, kAheadBytes, true);
        const bool worked = !ended.empty() || !hungry.empty();
        ended.clear();
        hungry.clear(); // a stream freed meanwhile is destroyed by a later collect
        // Woken by a command, by the device thread when a buffer runs low, a stream ended or
        // what is wanted changed, and by shutdown: no wake-ups while nothing plays.
        if (!worked)
            m_kick.wait(seen, std::memory_order_acquire);
    }
}

QueueChange Engine::render(unsigned char *out, std::size_t bytes)
{
    const Clock::time_point now = Clock::now();
    if (bytes == 0) {
        std::lock_guard device(m_deviceMutex);
        applyCommandsLocked(now);
        publishLocked();
        return std::exchange(m_change, QueueChange{});
    }
    std::memset(out, 0, bytes);
    bool wake = false;
    QueueChange change;
    {
        std::lock_guard device(m_deviceMutex);
        applyCommandsLocked(now);
        change = std::exchange(m_change, QueueChange{});
        const std::size_t frames = bytes / kDeviceFrameBytes;
        const std::uint64_t first = m_clock.frames; // the device frame of out[0]
        m_clock.frames += frames;
        m_clock.clockFirst = first;
        m_clock.clockFrames = frames;
        m_clock.clockAt = now.time_since_epoch().count();
        std::size_t at = 0;
        if (m_tailBytes > 0) {
            at = std::min(m_tailBytes, bytes);
            std::memcpy(out, m_tail.data(), at);
            std::memmove(m_tail.data(), m_tail.data() + at, m_tailBytes - at);
            m_tailBytes -= at;
        }
        bool firstStream = true;
        bool dropped = false;
        bool wanted = m_tailBytes > 0;
        for (Stream *voice : m_voices) {
            Stream &s = *voice;
            // Announced before the look at `run`: a halt that comes after it waits for the copy.
            s.pulling.store(true);
            if (s.run.load() != s.dRun || !s.dRing) {
                s.pulling.store(false);
                s.dVoice = false; // halted, or a whole song already told
                dropped = true;
                continue;
            }
            wanted = true;
            std::size_t from = 0; // where its sound begins in this buffer
            if (s.dStartFrame > first) {
                if (s.dStartFrame - first >= frames) {
                    s.pulling.store(false);
                    continue; // it starts in a later buffer
                }
                from = std::size_t(s.dStartFrame - first) * kDeviceFrameBytes;
            }
            s.dStartFrame = 0;
            RingBuffer &ring = *s.dRing;
            std::size_t got = 0;
            if (firstStream) {
                // A song started after the last one's tail follows it without a gap.
                from = std::max(from, at);
                got = ring.read(out + from, bytes - from);
                firstStream = false;
            } else {
                // Only one stream plays in practice; a second one is mixed in, clipped.
                got = ring.read(m_mix.data(), std::min(bytes - from, m_mix.size()));
                for (std::size_t i = 0; i + 1 < got; i += 2) {
                    std::int16_t a, b;
                    std::memcpy(&a, out + from + i, 2);
                    std::memcpy(&b, m_mix.data() + i, 2);
                    const auto sum = std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
                    std::memcpy(out + from + i, &sum, 2);
                }
            }
            s.dConsumed += got;
            const bool told = s.dRun & Stream::kRunEnded;
            std::uint32_t live = s.dRun;
            if (ring.drained()) {
                s.dAtEnd = true;
                s.dVoice = false;
                dropped = true;
                if (!told && s.run.compare_exchange_strong(live, live | Stream::kRunEnded)) {
                    endedLocked(s, s.dHandle, first + (from + got) / kDeviceFrameBytes);
                    wake = true;
                }
            } else if (ring.ended() && m_tailBytes == 0 && ring.size() <= bytes
                       && ring.size() <= m_tail.size()
                       && (told || s.run.compare_exchange_strong(live, live | Stream::kRunEnded))) {
                // The rest fits into the next buffer: take it now and tell the end, so the
                // next song has a buffer's time to start and follow it seamlessly.
                m_tailBytes = ring.read(m_tail.data(), ring.size());
                s.dConsumed += m_tailBytes;
                s.dAtEnd = true;
                s.dVoice = false;
                dropped = true;
                if (!told) {
                    endedLocked(s, s.dHandle, first + frames + m_tailBytes / kDeviceFrameBytes);
                    wake = true;
                }
            } else if (!ring.ended() && ring.freeSpace() >= kMinRoom) {
                wake = true;
            }
            publishProgress(s);
            s.pulling.store(false);
        }
        if (dropped)
            std::erase_if(m_voices, [](const Stream *s) { return !s->dVoice; });
        if (at > 0 || !firstStream)
            m_soundSeq.store(m_applied.load());
        // Kept for when no device runs any more; refined by every buffer up to the end's own.
        if (m_clock.endFrame >= first)
            m_clock.endHeardAt = (now + framesToDuration(m_clock.endFrame - first)).time_since_epoch().count();
        publishLocked();
        // The output is told by the worker: this thread takes none of the output's locks.
        if (wanted != m_wantedTold.load()) {
            m_wantedStale = true;
            wake = true;
        }
    }
    applyVolume(out, bytes, m_volume.load(std::memory_order_relaxed));
    if (wake)
        kick();
    return change;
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
    std::uint64_t pushed = 0;
    {
        std::lock_guard lock(m_mutex);
        stream = find(handle);
        if (!stream || playingLocked(*stream))
            return kAudioFailed64;
        pushed = m_pushed;
    }
    // The device side's view of the stream is taken over here: every command queued for it is
    // applied first (by a buffer or the worker), and no copy from it runs any more.
    kick();
    while (m_applied.load() < pushed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (stream->pulling.load())
        std::this_thread::yield();
    if (!stream->ahead) {
        auto fresh = std::make_shared<RingBuffer>();
        fresh->reset(kAheadBytes);
        std::lock_guard decode(stream->decodeMutex);
        std::lock_guard lock(m_mutex);
        if (!stream->ahead)
            stream->ahead = std::move(fresh);
    }
    RingBuffer *ring = nullptr;
    {
        std::lock_guard lock(m_mutex);
        ring = stream->ahead.get(); // renderToEnd and seeks are the same thread's
    }
    std::vector<unsigned char> buffer(std::size_t(kDeviceBufferFrames) * kDeviceFrameBytes);
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t produced = fill(*stream, kAheadBytes, false);
        {
            std::lock_guard lock(m_mutex);
            if (stream->released)
                return kAudioFailed64;
        }
        std::size_t got = 0;
        bool finished = false;
        {
            std::lock_guard device(m_deviceMutex);
            got = ring->read(buffer.data(), buffer.size());
            stream->dConsumed += got;
            stream->dAtEnd = ring->drained();
            publishProgress(*stream);
            // A decoder that gives nothing without saying it ended would loop here forever.
            finished = stream->dAtEnd || (got == 0 && produced == 0);
        }
        applyVolume(buffer.data(), got, m_volume.load(std::memory_order_relaxed));
        if (got > 0 && sink)
            sink(buffer.data(), got, context);
        total += got;
        if (finished) {
            std::lock_guard lock(m_mutex);
            if (stream->dAtEnd)
                stream->status = BASS_ACTIVE_STOPPED;
            return total;
        }
    }
}
