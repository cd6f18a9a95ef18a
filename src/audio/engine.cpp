// The engine's control side: the stream table and the transport, as the user-interface thread
// calls them.

#include "engine.h"

#include "engine_limits.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

Engine::~Engine()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker has to be
    // joined first. After an earlier shutdown() this call returns false and changes nothing.
    shutdown();
}

void Engine::beginLocked()
{
    // No device runs and no worker: the device side's state is set up here, allocated before any
    // buffer needs it.
    DeviceFactory factory;
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        factory = m_factory ? m_factory : DeviceFactory(makeSystemDevice);
        name = m_streamName;
        m_dropSeq = 0; // a new output has dropped nothing yet
    }
    {
        std::lock_guard device(m_deviceMutex);
        m_mix.assign(kMaxRenderBytes, 0);
        m_tail.assign(kTailBytes, 0);
        m_tailBytes = 0;
        AudioHandle stale;
        while (m_ended.pop(stale)) {
        }
        m_voices.clear();
        m_voices.reserve(64);
        const std::uint64_t frames = m_clock.frames;
        m_clock = Published();
        m_clock.frames = frames;
        publishLocked();
    }
    m_output.begin(std::move(factory),
                   [this](unsigned char *out, std::size_t bytes) { return render(out, bytes); }, name);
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
    kick();
    m_worker.join();
    m_output.stop();
    // Neither the device thread nor the worker runs any more.
    std::map<AudioHandle, std::shared_ptr<Stream>> streams;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<void>>> retired;
    {
        std::lock_guard device(m_deviceMutex);
        Command c;
        while (m_commands.pop(c))
            m_applied.fetch_add(1);
        m_voices.clear();
        m_change = QueueChange{};
        m_tailBytes = 0;
        m_clock.tailBytes = 0;
        AudioHandle untold;
        while (m_ended.pop(untold)) {
        }
        publishLocked();
    }
    {
        std::lock_guard lock(m_mutex);
        streams.swap(m_streams);
        retired.swap(m_retired);
    }
    return true; // the streams go here, outside the locks
}

void Engine::withControlLocks(void (*fn)(void *), void *context)
{
    std::lock_guard life(m_lifeMutex);
    std::lock_guard lock(m_mutex);
    m_output.withLocks(fn, context);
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

bool Engine::playingLocked(const Stream &stream)
{
    return stream.status == BASS_ACTIVE_PLAYING
           && stream.run.load() == stream.playGen << 2;
}

bool Engine::haltLocked(Stream &stream)
{
    std::uint32_t live = stream.playGen << 2;
    if (stream.status != BASS_ACTIVE_PLAYING || !stream.run.compare_exchange_strong(live, live | Stream::kRunHalted))
        return false;
    // The device thread saw the play live just before: its copy takes microseconds.
    while (stream.pulling.load())
        std::this_thread::yield();
    return true;
}

std::uint64_t Engine::pushLocked(const Command &command)
{
    // Full only if no buffer nor the worker has taken a command for a thousand of them.
    while (!m_commands.push(command)) {
        kick();
        std::this_thread::yield();
    }
    return ++m_pushed;
}

bool Engine::wantedLocked() const
{
    if (m_published.load().tailBytes > 0 || m_applied.load() < m_wholeSeq)
        return true;
    for (const auto &entry : m_streams)
        if (playingLocked(*entry.second))
            return true;
    return false;
}

void Engine::updateWantedLocked()
{
    m_wantedTold = wantedLocked();
    m_wantedStale = false;
    m_output.setWanted(m_wantedTold);
}

bool Engine::otherSoundLocked(AudioHandle handle, const Published &p) const
{
    if (p.tailBytes > 0 || m_applied.load() < m_wholeSeq)
        return true;
    for (const auto &entry : m_streams)
        if (entry.first != handle && playingLocked(*entry.second))
            return true;
    return false;
}

// The caller holds m_mutex. The shared pointer keeps the stream alive after the lock is dropped,
// even if release() removes it from the table meanwhile.
std::shared_ptr<Stream> Engine::find(AudioHandle handle) const
{
    const auto it = m_streams.find(handle);
    return it == m_streams.end() ? nullptr : it->second;
}

AudioHandle Engine::create(const std::string &utf8Path)
{
    if (!m_started)
        return 0;
    // Opening and measuring happen without any lock.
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
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return false;
    std::shared_ptr<Stream> stream = std::move(it->second);
    m_streams.erase(it);
    // A song let go mid-way falls silent at once, as a stop does, so the next one chosen is
    // heard without the queue before it; one that ended plays out what it left queued.
    const Published p = m_published.load();
    const bool halted = haltLocked(*stream);
    QueueChange c;
    c.drop = halted && !otherSoundLocked(handle, p);
    if (m_output.held() && handle == m_heldHandle) {
        c.drop = true;
        c.resume = true;
    }
    std::uint64_t seq = 0;
    m_output.change(c, [&](const QueueChange &q) {
        seq = pushLocked({Command::Kind::Forget, stream.get(), handle, nullptr, 0, 0, 0, q});
    });
    if (c.drop && m_output.changes())
        m_dropSeq = seq;
    stream->released = true;
    stream->status = BASS_ACTIVE_STOPPED;
    // Destroyed once the device side has let go of it, by the worker, or here by a later call.
    m_retired.emplace_back(seq, std::move(stream));
    updateWantedLocked();
    kick();
    return true;
}

bool Engine::play(AudioHandle handle, bool restart)
{
    std::shared_ptr<Stream> stream;
    bool hasRing = false;
    {
        std::lock_guard lock(m_mutex);
        stream = find(handle);
        if (!stream)
            return false;
        hasRing = stream->ahead != nullptr;
    }
    // A ring for the first play, and one for a restart (the device side may still read the old
    // one), allocated and cleared here, under no lock.
    std::shared_ptr<RingBuffer> fresh;
    if (restart || !hasRing) {
        fresh = std::make_shared<RingBuffer>();
        fresh->reset(kAheadBytes);
    }
    std::shared_ptr<RingBuffer> old;
    {
        std::lock_guard decode(stream->decodeMutex);
        if (restart && !stream->seekDecoder(0))
            return false;
        if (fresh) {
            std::lock_guard lock(m_mutex);
            old = std::exchange(stream->ahead, fresh);
        }
    }
    // A frame past a buffer: a song that fits into one is seen to end (applyWholeLocked).
    fill(*stream, kPrefillBytes + kDeviceFrameBytes, false);
    std::lock_guard lock(m_mutex);
    if (stream->released)
        return false;
    const Published p = m_published.load();
    QueueChange c;
    // A device holding a paused song's sound plays it on; another song's is dropped.
    if (m_output.held()) {
        c.resume = true;
        c.drop = handle != m_heldHandle || restart;
    }
    const bool starting = !playingLocked(*stream);
    if (starting && silentSinceDropLocked() && !otherSoundLocked(handle, p) && m_output.changes())
        c.drop = true;
    Command command{Command::Kind::Play, stream.get(), handle, nullptr, 0, 0, 0, {}};
    if (starting) {
        command.startFrame = c.drop ? 0 : startFrameAt(p, Clock::now());
        if (wholeFitsLocked(handle, *stream, p, command.startFrame))
            command.kind = Command::Kind::Whole;
        command.ring = stream->ahead.get();
    }
    std::uint64_t seq = 0;
    m_output.change(c, [&](const QueueChange &q) {
        // The queue change goes with the last command: the first buffer it applies to is the
        // first to sound new.
        if (restart) {
            seq = pushLocked({Command::Kind::Seek, stream.get(), handle, stream->ahead.get(), 0,
                              stream->seekGen + 1, 0, starting ? QueueChange{} : q});
        }
        if (starting) {
            const std::uint32_t gen = stream->playGen + 1;
            command.run = gen << 2;
            // A whole song is handed over ended: it reads stopped at its end at once.
            stream->run.store(command.kind == Command::Kind::Whole ? command.run | Stream::kRunEnded
                                                                   : command.run);
            stream->playGen = gen;
            command.change = q;
            seq = pushLocked(command);
        }
        if (!restart && !starting && q.any())
            pushLocked({Command::Kind::Change, stream.get(), handle, nullptr, 0, 0, 0, q});
    });
    if (restart) {
        ++stream->seekGen;
        stream->base = 0;
    }
    if (old)
        m_retired.emplace_back(seq, std::move(old));
    if (command.kind == Command::Kind::Whole)
        m_wholeSeq = seq;
    if (c.drop)
        m_dropSeq = std::max<std::uint64_t>(seq, 1); // until a buffer gives it something
    stream->status = BASS_ACTIVE_PLAYING;
    updateWantedLocked();
    kick();
    return true;
}

bool Engine::pause(AudioHandle handle)
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    if (!stream)
        return false;
    const Published p = m_published.load();
    if (!haltLocked(*stream))
        return false;
    stream->status = BASS_ACTIVE_PAUSED;
    QueueChange c;
    // Silent at once, and on from the same sample; only while nothing else sounds.
    c.hold = !otherSoundLocked(handle, p);
    m_output.change(c, [&](const QueueChange &q) {
        pushLocked({Command::Kind::Halt, stream.get(), handle, nullptr, 0, 0, 0, q});
    });
    if (c.hold)
        m_heldHandle = handle;
    updateWantedLocked();
    kick();
    return true;
}

bool Engine::stop(AudioHandle handle)
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    if (!stream)
        return false;
    const Published p = m_published.load();
    QueueChange c;
    c.drop = haltLocked(*stream) && !otherSoundLocked(handle, p);
    if (m_output.held() && handle == m_heldHandle) {
        // Its held sound goes, and the device runs on, so that it closes once idle.
        c.drop = true;
        c.resume = true;
    }
    stream->status = BASS_ACTIVE_STOPPED;
    std::uint64_t seq = 0;
    m_output.change(c, [&](const QueueChange &q) {
        seq = pushLocked({Command::Kind::Halt, stream.get(), handle, nullptr, 0, 0, 0, q});
    });
    if (c.drop && m_output.changes())
        m_dropSeq = seq;
    updateWantedLocked();
    kick();
    return true;
}

std::uint32_t Engine::status(AudioHandle handle) const
{
    std::lock_guard lock(m_mutex);
    const auto stream = find(handle);
    if (!stream)
        return BASS_ACTIVE_STOPPED;
    if (stream->status == BASS_ACTIVE_PLAYING && !playingLocked(*stream))
        return BASS_ACTIVE_STOPPED; // played to its end
    return stream->status;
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
    if (!stream)
        return kAudioFailed64;
    const std::uint64_t progress = stream->progress.load();
    const auto seekGen = std::uint32_t(progress >> 41);
    const bool atEnd = (progress >> 40) & 1;
    // A whole song was handed over ended, before the device side counts it.
    if (stream->status == BASS_ACTIVE_PLAYING && (stream->run.load() & Stream::kRunEnded))
        return stream->length();
    if (seekGen != (stream->seekGen & ((1u << Stream::kSeekBits) - 1)))
        return stream->position(stream->base, 0, false); // a seek the device side is yet to hear of
    return stream->position(stream->base, progress & Stream::kConsumedMask, atEnd);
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
        sounding = playingLocked(*stream) || stream->status == BASS_ACTIVE_PAUSED;
    }
    // What the device side reads from now on, allocated here under no lock: it may still be
    // reading the old one.
    auto fresh = std::make_shared<RingBuffer>();
    fresh->reset(kAheadBytes);
    std::lock_guard decode(stream->decodeMutex);
    pos -= pos % std::uint64_t(stream->frameBytes());
    if (!stream->seekDecoder(pos))
        return false;
    // What a device that drops its queue asks for at once must be decoded before the drop.
    if (sounding) {
        const std::size_t want = std::min(kAheadBytes, m_output.queuedBytes() + kPrefillBytes);
        bool ended = false;
        while (!ended && fresh->size() < want) {
            const std::size_t n = stream->produce(stream->chunk, std::min(kStepBytes, want - fresh->size()), ended);
            fresh->write(stream->chunk.data(), n);
            if (n == 0)
                break;
        }
        if (ended)
            fresh->markEnded();
    }
    std::lock_guard lock(m_mutex);
    if (stream->status == BASS_ACTIVE_PLAYING && !playingLocked(*stream))
        stream->status = BASS_ACTIVE_STOPPED; // played to its end: it stays stopped, here
    std::shared_ptr<RingBuffer> old = std::exchange(stream->ahead, fresh);
    const Published p = m_published.load();
    QueueChange c;
    c.drop = (playingLocked(*stream) && !otherSoundLocked(handle, p))
             || (stream->status == BASS_ACTIVE_PAUSED && m_output.held() && handle == m_heldHandle);
    const std::uint32_t seekGen = stream->seekGen + 1;
    std::uint64_t seq = 0;
    m_output.change(c, [&](const QueueChange &q) {
        seq = pushLocked({Command::Kind::Seek, stream.get(), handle, fresh.get(), 0, seekGen, 0, q});
    });
    stream->seekGen = seekGen;
    stream->base = pos;
    if (old)
        m_retired.emplace_back(seq, std::move(old));
    kick();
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
    // Written as a negated range check so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return false;
    m_volume.store(volume);
    return true;
}
