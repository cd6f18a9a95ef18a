#include "engine.h"

#include "engine_limits.h"

#include <algorithm>
#include <chrono>
#include <cstring>


Engine::~Engine()
{
    shutdown();
}

void Engine::beginLocked()
{
    // Allocated before any device runs, outside the lock that render takes.
    std::vector<unsigned char> mix(kMaxRenderBytes, 0), tail(kMaxRenderBytes, 0);
    std::vector<AudioHandle> ended;
    ended.reserve(64);
    DeviceFactory factory;
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        m_mix.swap(mix);
        m_tail.swap(tail);
        m_ended.swap(ended);
        m_tailBytes = 0;
        m_clockFrames = 0;
        m_endHandle = 0;
        m_endFrame = 0;
        factory = m_factory ? m_factory : DeviceFactory(makeSystemDevice);
        name = m_streamName;
    }
    m_output.begin(std::move(factory),
                   [this](unsigned char *out, std::size_t bytes) { render(out, bytes); }, name);
}

void Engine::begin()
{
    std::lock_guard life(m_lifeMutex);
    if (!m_started && !m_output.begun())
        beginLocked();
}

bool Engine::start()
{
    std::lock_guard life(m_lifeMutex);
    if (m_started)
        return false;
    if (!m_output.begun())
        beginLocked();
    if (!m_output.start({}, {}, {}))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_quit = false;
        m_started = true;
    }
    m_worker = std::thread(&Engine::workerLoop, this);
    return true;
}

bool Engine::shutdown()
{
    std::lock_guard life(m_lifeMutex);
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            if (m_output.begun())
                m_output.stop(); // begun, never asked for its answer
            return false;
        }
        m_started = false;
        m_quit = true;
    }
    m_wake.notify_all();
    m_worker.join();
    m_output.stop();
    std::map<AudioHandle, std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(m_mutex);
        streams.swap(m_streams);
        m_tailBytes = 0;
        m_ended.clear();
    }
    return true; // the streams go here, outside the lock
}

void Engine::setDeviceFactory(DeviceFactory factory)
{
    std::lock_guard lock(m_mutex);
    m_factory = std::move(factory);
}

void Engine::setEndedCallback(AudioEndedCallback callback, void *context)
{
    std::lock_guard lock(m_mutex);
    m_endedCallback = callback;
    m_endedContext = context;
}

void Engine::setStreamName(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    m_streamName = name;
    m_output.setStreamName(name);
}

bool Engine::wantedLocked() const
{
    bool wanted = m_tailBytes > 0;
    for (const auto &entry : m_streams)
        wanted = wanted || entry.second->status == BASS_ACTIVE_PLAYING;
    return wanted;
}

void Engine::updateWantedLocked()
{
    m_wantedTold = wantedLocked();
    m_wantedStale = false;
    m_output.setWanted(m_wantedTold);
}

std::shared_ptr<Stream> Engine::find(AudioHandle handle) const
{
    const auto it = m_streams.find(handle);
    return it == m_streams.end() ? nullptr : it->second;
}

AudioHandle Engine::create(const std::string &utf8Path)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started)
            return 0;
    }
    // Opening and measuring happen without any lock: the device thread never waits on a file.
    auto decoder = std::make_unique<Mp3Decoder>();
    if (!decoder->open(utf8Path))
        return 0;
    auto stream = std::make_shared<Stream>(std::move(decoder));
    std::lock_guard lock(m_mutex);
    if (!m_started || m_lastHandle == ~AudioHandle{0})
        return 0;
    const AudioHandle handle = ++m_lastHandle;
    m_streams.emplace(handle, std::move(stream));
    return handle;
}

bool Engine::release(AudioHandle handle)
{
    std::shared_ptr<Stream> stream;
    m_output.change([&] {
        QueueChange c;
        std::lock_guard lock(m_mutex);
        const auto it = m_streams.find(handle);
        if (it == m_streams.end())
            return c;
        stream = std::move(it->second);
        m_streams.erase(it);
        // A song let go mid-way falls silent at once, as a stop does, so the next one chosen is
        // heard without the queue before it; one that ended plays out what it left queued.
        c.drop = stream->status == BASS_ACTIVE_PLAYING && !otherSoundLocked(handle);
        if (m_output.held() && handle == m_heldHandle) {
            c.drop = true;
            c.resume = true;
        }
        if (c.drop && m_output.changes())
            m_silentSinceDrop = true;
        stream->released = true;
        stream->status = BASS_ACTIVE_STOPPED;
        updateWantedLocked();
        return c;
    });
    return stream != nullptr; // destroyed here or, if it is decoding just now, by the worker
}

bool Engine::otherSoundLocked(AudioHandle handle) const
{
    if (m_tailBytes > 0)
        return true;
    for (const auto &entry : m_streams)
        if (entry.first != handle && entry.second->status == BASS_ACTIVE_PLAYING)
            return true;
    return false;
}

bool Engine::play(AudioHandle handle, bool restart)
{
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        stream = find(handle);
        if (!stream)
            return false;
    }
    // Allocated and cleared here, not under the lock that the device thread takes.
    RingBuffer fresh;
    if (stream->ahead.capacity() == 0)
        fresh.reset(kAheadBytes);
    {
        std::lock_guard lock(m_mutex);
        if (stream->ahead.capacity() == 0)
            std::swap(stream->ahead, fresh);
    }
    if (restart) {
        std::lock_guard decode(stream->decodeMutex);
        if (!seekLocked(*stream, 0))
            return false;
    }
    // A frame past a buffer: a song that fits into one is seen to end (scheduleWholeLocked).
    fill(*stream, kPrefillBytes + kDeviceFrameBytes, false);
    bool ok = false;
    bool scheduled = false;
    m_output.change([&] {
        QueueChange c;
        std::lock_guard lock(m_mutex);
        if (stream->released)
            return c;
        ok = true;
        if (handle == m_endHandle)
            m_endHandle = 0; // its end is no longer the last thing heard of it
        // A device holding a paused song's sound plays it on; another song's is dropped.
        if (m_output.held()) {
            c.resume = true;
            c.drop = handle != m_heldHandle || restart;
        }
        const bool starting = stream->status != BASS_ACTIVE_PLAYING;
        if (starting && m_silentSinceDrop && !otherSoundLocked(handle) && m_output.changes())
            c.drop = true;
        if (starting) {
            const Clock::time_point now = Clock::now();
            stream->startFrame = c.drop ? 0 : startFrameLocked(now);
            scheduled = scheduleWholeLocked(handle, *stream, now);
        }
        if (c.drop)
            m_silentSinceDrop = true; // until render gives it something
        if (!scheduled)
            stream->status = BASS_ACTIVE_PLAYING;
        updateWantedLocked();
        return c;
    });
    if (ok)
        m_wake.notify_one();
    return ok;
}

bool Engine::pause(AudioHandle handle)
{
    bool ok = false;
    m_output.change([&] {
        QueueChange c;
        std::lock_guard lock(m_mutex);
        const auto stream = find(handle);
        if (!stream || stream->status != BASS_ACTIVE_PLAYING)
            return c;
        ok = true;
        stream->status = BASS_ACTIVE_PAUSED;
        // Silent at once, and on from the same sample; only while nothing else sounds.
        c.hold = !otherSoundLocked(handle);
        if (c.hold)
            m_heldHandle = handle;
        updateWantedLocked();
        return c;
    });
    return ok;
}

bool Engine::stop(AudioHandle handle)
{
    bool ok = false;
    m_output.change([&] {
        QueueChange c;
        std::lock_guard lock(m_mutex);
        const auto stream = find(handle);
        if (!stream)
            return c;
        ok = true;
        c.drop = stream->status == BASS_ACTIVE_PLAYING && !otherSoundLocked(handle);
        if (m_output.held() && handle == m_heldHandle) {
            // Its held sound goes, and the device runs on, so that it closes once idle.
            c.drop = true;
            c.resume = true;
        }
        stream->status = BASS_ACTIVE_STOPPED;
        if (c.drop && m_output.changes())
            m_silentSinceDrop = true;
        updateWantedLocked();
        return c;
    });
    return ok;
}

std::uint32_t Engine::status(AudioHandle handle) const
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    return stream ? stream->status : BASS_ACTIVE_STOPPED;
}

std::uint64_t Engine::length(AudioHandle handle) const
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    return stream ? stream->length() : kAudioFailed64;
}

std::uint64_t Engine::position(AudioHandle handle) const
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    return stream ? stream->position() : kAudioFailed64;
}

bool Engine::setPosition(AudioHandle handle, std::uint64_t pos)
{
    std::shared_ptr<Stream> stream;
    bool sounding = false;
    {
        std::lock_guard lock(m_mutex);
        stream = find(handle);
        if (!stream || pos > stream->length())
            return false;
        sounding = stream->status == BASS_ACTIVE_PLAYING || stream->status == BASS_ACTIVE_PAUSED;
    }
    std::lock_guard decode(stream->decodeMutex);
    pos -= pos % std::uint64_t(stream->frameBytes());
    if (!stream->seekDecoder(pos))
        return false;
    // What a device that drops its queue asks for at once must be decoded before the drop.
    std::vector<unsigned char> ahead;
    bool ended = false;
    if (sounding) {
        const std::size_t want = std::min(kAheadBytes, m_output.queuedBytes() + kPrefillBytes);
        while (!ended && ahead.size() < want) {
            const std::size_t n = stream->produce(stream->chunk, std::min(kStepBytes, want - ahead.size()), ended);
            ahead.insert(ahead.end(), stream->chunk.begin(), stream->chunk.begin() + std::ptrdiff_t(n));
            if (n == 0)
                break;
        }
    }
    m_output.change([&] {
        QueueChange c;
        std::lock_guard lock(m_mutex);
        stream->restartAt(pos);
        if (stream->ahead.capacity() > 0 && !ahead.empty()) {
            stream->ahead.write(ahead.data(), ahead.size());
            stream->decodeEnded = ended;
        }
        c.drop = (stream->status == BASS_ACTIVE_PLAYING && !otherSoundLocked(handle))
                 || (stream->status == BASS_ACTIVE_PAUSED && m_output.held() && handle == m_heldHandle);
        return c;
    });
    m_wake.notify_one();
    return true;
}

bool Engine::seekLocked(Stream &stream, std::uint64_t pos)
{
    pos -= pos % std::uint64_t(stream.frameBytes());
    if (!stream.seekDecoder(pos))
        return false;
    std::lock_guard lock(m_mutex);
    stream.restartAt(pos);
    return true;
}

double Engine::seconds(AudioHandle handle, std::uint64_t bytes) const
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    if (!stream)
        return -1.0;
    return stream->seconds(bytes);
}

bool Engine::setVolume(float volume)
{
    if (!(volume >= 0.0f && volume <= 1.0f))
        return false;
    m_volume.store(volume);
    return true;
}
