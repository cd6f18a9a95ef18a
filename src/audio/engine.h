#pragma once
// The engine behind the thirteen BASS_* functions: the stream table, the decode-ahead worker
// and the device.
//
// Threads. Every public function is called from the user-interface thread (tests call them from
// any one thread), except started(), which any thread may call without a lock (the helper
// threads that measure a save's lengths ask it). The device thread (SDL's audio thread, or
// libpulse's loop thread) runs render(); the worker thread runs workerLoop(), which decodes
// ahead, delivers the end-of-stream news and tells the output whether a device is wanted.
//
// Locks. m_mutex guards the stream table and each stream's control state; the user-interface
// thread and the worker take it, never the device thread, and never while they decode, open a
// file or wait for a device. The device thread's own state (what it plays, the tail, the
// device's clock) is guarded by m_deviceMutex, which only the device thread and the worker take
// (the worker to apply transport commands that no buffer has applied yet: none comes while no
// device is open), each command in a few copies into room allocated at the start; beside them
// only start() and shutdown(), while no device runs, and the test hook renderToEnd. The user-interface thread
// reaches the device side only without a lock:
// - transport (play, pause, stop, seek, free) is a command in a lock-free queue that the device
//   thread applies at the start of its next buffer; a pause, stop or free also marks the play
//   halted in the stream's `run` word at once, and waits out a copy from the stream in progress
//   (a few microseconds), so no byte is taken after it returns. Where the device can drop or hold
//   what it queued (the sound server's library), what it is to do travels with the command; the
//   device side keeps it once the command is applied and hands it back from render, so the device
//   does it on its own thread right before the first buffer the command applies to (Output::change
//   only wakes that thread). Neither SDL's device lock nor the library's loop lock is taken.
// - status, position and the device's clock are read from atomics and a sequence-locked record
//   that the device side publishes.
// Lock order: a stream's decodeMutex, m_mutex, then the output's locks. No thread takes another
// lock while it holds m_deviceMutex.

#include "audio.h"
#include "handover.h"
#include "output.h"
#include "stream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Engine
{
public:
    Engine() = default;
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Starts the output's thread, which opens a device to learn whether sound works; returns at
    // once. start() then waits for that answer.
    void begin();
    bool start();
    bool shutdown();
    // Any thread; takes no lock (the helper threads that measure a save's lengths ask it).
    bool started() const { return m_started.load(); }

    // Tests put scripted devices here; the player keeps SDL's.
    void setDeviceFactory(DeviceFactory factory);
    // Called on the worker thread when a playing stream has handed its last byte to the device.
    void setEndedCallback(AudioEndedCallback callback, void *context);
    void setStreamName(const std::string &name);
    bool deviceOpen() const { return m_output.deviceOpen(); }

    AudioHandle create(const std::string &utf8Path);
    bool release(AudioHandle handle);

    bool play(AudioHandle handle, bool restart);
    bool pause(AudioHandle handle);
    bool stop(AudioHandle handle);
    std::uint32_t status(AudioHandle handle) const;

    std::uint64_t length(AudioHandle handle) const;
    std::uint64_t position(AudioHandle handle) const;
    bool setPosition(AudioHandle handle, std::uint64_t pos);
    double seconds(AudioHandle handle, std::uint64_t bytes) const;

    bool setVolume(float volume);

    // See twAudioSecondsToFollow.
    bool secondsToFollow(AudioHandle handle, double &seconds) const;

    // Plays a stopped or paused stream to its end through the same decode, conversion,
    // buffer and volume path as the device, but as fast as it decodes and into sink instead
    // of the device. Returns the device-format bytes given, or kAudioFailed64.
    using Sink = void (*)(const unsigned char *data, std::size_t bytes, void *context);
    std::uint64_t renderToEnd(AudioHandle handle, Sink sink, void *context);

    // Tests: runs fn while this thread holds every lock that the user-interface thread's calls
    // take, other than a stream's decodeMutex and the device's own.
    void withControlLocks(void (*fn)(void *), void *context);

private:
    using Clock = std::chrono::steady_clock;

    // A transport change on its way to the device side.
    struct Command
    {
        // Change carries only a queue change.
        enum class Kind : std::uint8_t { Play, Whole, Halt, Seek, Forget, Change };
        Kind kind = Kind::Halt;
        Stream *stream = nullptr;
        AudioHandle handle = 0;
        RingBuffer *ring = nullptr;   // Play, Whole, Seek: the stream's `ahead` now
        std::uint32_t run = 0;        // Play, Whole: the play's `run` value
        std::uint32_t seekGen = 0;    // Seek
        std::uint64_t startFrame = 0; // Play, Whole: as Stream::dStartFrame
        QueueChange change;           // what the device does to its queue as it is applied
    };
    // What the device side publishes for the other threads.
    struct Published
    {
        std::uint64_t frames = 0;      // device frames rendered since start, counted on across devices
        std::uint64_t clockFirst = 0;  // the last buffer rendered: its first frame,
        std::uint64_t clockFrames = 0; // its frames (0 until a device has rendered),
        std::int64_t clockAt = 0;      // and when the device asked for it
        std::uint64_t tailBytes = 0;
        // The stream that played to its end last: the device frame just after its last sample,
        // when that frame is heard, and its play (Stream::playGen).
        std::uint64_t endHandle = 0;
        std::uint64_t endFrame = 0;
        std::int64_t endHeardAt = 0;
        std::uint64_t endGen = 0;
    };
    static Clock::time_point timeAt(std::int64_t rep) { return Clock::time_point(Clock::duration(rep)); }

    std::shared_ptr<Stream> find(AudioHandle handle) const; // with m_mutex held
    // The device's clock, from a published record. Live while a device renders buffer after buffer.
    bool clockLive(const Published &p, Clock::time_point now) const;
    // The frame being heard at now, by the last buffer rendered and the nominal rate; never past
    // what was rendered, so a stalled device stops the clock.
    static std::uint64_t heardFrame(const Published &p, Clock::time_point now);
    // The device frame a stream played at now starts at; 0 for the start of the next buffer.
    std::uint64_t startFrameAt(const Published &p, Clock::time_point now) const;

    // ---- Control side, with m_mutex held.
    // Whether the stream's play runs: neither ended nor halted.
    static bool playingLocked(const Stream &stream);
    // Ends a running play before the device side does (pause, stop, free); false where the device
    // side ended it first. Returns once no byte of it is being taken.
    static bool haltLocked(Stream &stream);
    // Queues a command for the device side; returns its number (1 for the first).
    std::uint64_t pushLocked(const Command &command);
    // Whether anything is left to play, and telling the output so.
    bool wantedLocked() const;
    void updateWantedLocked();
    // Whether anything but handle's stream is being handed to the device.
    bool otherSoundLocked(AudioHandle handle, const Published &p) const;
    // Whether the device dropped its queue and has played nothing since: a play may drop that
    // silence too and be heard at once (after a song that ended it must not: the silence there
    // is the delay between songs).
    bool silentSinceDropLocked() const { return m_dropSeq > m_soundSeq.load(); }
    // Whether all of a stream decoded to its end goes behind the tail (see applyWhole).
    bool wholeFitsLocked(AudioHandle handle, const Stream &stream, const Published &p,
                         std::uint64_t startFrame) const;
    // Rings and streams the device side has let go of, taken out to be freed outside the lock.
    void collectLocked(std::vector<std::shared_ptr<void>> &garbage);
    void kick(); // wakes the worker

    // ---- Device side, with m_deviceMutex held.
    void applyCommandsLocked(Clock::time_point now);
    // Puts the whole of a stream that is decoded to its end behind the tail and tells its end, so
    // that the next song can be started in time to follow it in the same device buffer; where it
    // does not fit, the stream plays as any other.
    void applyWholeLocked(const Command &c, Clock::time_point now);
    void endedLocked(Stream &stream, AudioHandle handle, std::uint64_t endFrame);
    void publishLocked();
    void publishProgress(Stream &stream);

    QueueChange render(unsigned char *out, std::size_t bytes); // device thread; see AudioDevice::Render
    void workerLoop();                                      // worker thread
    // Decodes ahead into a stream's buffer, up to limit bytes or until the buffer is full.
    // With onlyWhilePlaying it gives up as soon as the stream is no longer playing.
    // Returns the bytes added. Takes decodeMutex, and m_mutex for moments.
    std::size_t fill(Stream &stream, std::size_t limit, bool onlyWhilePlaying);
    static void applyVolume(unsigned char *data, std::size_t bytes, float volume);
    void beginLocked(); // with m_lifeMutex held

    std::mutex m_lifeMutex; // serialises start() and shutdown()
    mutable std::mutex m_mutex;
    std::map<AudioHandle, std::shared_ptr<Stream>> m_streams;
    AudioHandle m_lastHandle = 0; // handles count up for the whole run, never reused
    std::atomic<bool> m_started{false}; // written with m_mutex held
    std::atomic<bool> m_quit{false};
    // Counted up to wake the worker (std::atomic::wait): no lock for the device thread, no
    // wake-up lost between the worker's look and its wait, none while nothing plays.
    std::atomic<std::uint32_t> m_kick{0};
    std::thread m_worker;
    Output m_output;
    DeviceFactory m_factory = makeSystemDevice;
    AudioHandle m_heldHandle = 0; // the stream paused while the device held its sound
    std::atomic<bool> m_wantedTold{false}; // what the output was told last; written with m_mutex
    std::atomic<bool> m_wantedStale{false}; // the device side saw that changed: the worker tells it
    std::atomic<std::uint64_t> m_pushed{0}; // commands queued; written with m_mutex held
    std::uint64_t m_dropSeq = 0;  // the command that went with the last drop
    std::uint64_t m_wholeSeq = 0; // the last Whole command
    // Freed once the device side has applied the command numbered with them.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<void>>> m_retired;
    AudioEndedCallback m_endedCallback = nullptr;
    void *m_endedContext = nullptr;
    std::string m_streamName;
    std::atomic<float> m_volume{1.0f};

    // ---- Between the sides.
    SpscQueue<Command, 1024> m_commands; // pushed with m_mutex held, popped with m_deviceMutex
    std::atomic<std::uint64_t> m_applied{0};   // commands applied
    std::atomic<std::uint64_t> m_soundSeq{0};  // m_applied at the last buffer that held sound
    SeqRecord<Published> m_published;
    // Streams whose end is still to be told: pushed by the device side, told by the worker.
    SpscQueue<AudioHandle, 1024> m_ended;

    // ---- Device side: guarded by m_deviceMutex.
    std::mutex m_deviceMutex;
    std::vector<Stream *> m_voices;  // the streams it plays, in the order their plays came
    std::vector<unsigned char> m_mix; // scratch for a second stream
    // What the next buffer starts with: the last bytes of a stream that has ended, taken from it
    // one buffer early, and short songs played behind them whole, so that the next song can be
    // started in time to follow them in the same device buffer.
    std::vector<unsigned char> m_tail;
    std::size_t m_tailBytes = 0;
    Published m_clock;                // what publishLocked hands over
    // What the commands applied ask of the device's queue, until render hands it over.
    QueueChange m_change;
};
