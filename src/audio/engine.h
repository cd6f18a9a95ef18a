#pragma once
// The engine behind the thirteen BASS_* functions: the stream table, the decode-ahead worker
// and the device.
//
// Threads: every public function is called from the user-interface thread (tests call them
// from any one thread), except started(), which any thread may call: twAudioFileSeconds asks it
// from the helper threads that measure a playlist's lengths, and measures without the engine.
// The device thread (SDL's audio thread, or libpulse's loop thread) runs render(); the worker
// thread runs workerLoop(), which also delivers the end-of-stream news and tells the output
// whether a device is wanted (render must not: the device thread takes no lock of the output).
// m_mutex guards the table and every stream's shared state; see stream.h for the lock order.
// render takes it for the copy of one buffer; the user-interface thread takes it for short reads
// and changes, never while it decodes, opens a file or waits for a device. Transport changes
// that the device must hear at once (play, pause, stop, seek) run inside Output::change, which
// keeps render out while they run: there the device's own lock comes first, then m_mutex. The
// output's own lock comes after m_mutex.

#include "audio.h"
#include "output.h"
#include "stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

private:
    using Clock = std::chrono::steady_clock;
    std::shared_ptr<Stream> find(AudioHandle handle) const; // with m_mutex held
    // The device's clock, all with m_mutex held. Live while a device renders buffer after buffer.
    bool clockLiveLocked(Clock::time_point now) const;
    // The frame being heard at now, by the last buffer rendered and the nominal rate; never past
    // what was rendered, so a stalled device stops the clock.
    std::uint64_t heardFrameLocked(Clock::time_point now) const;
    // The device frame a stream played at now starts at; 0 for the start of the next buffer.
    std::uint64_t startFrameLocked(Clock::time_point now) const;
    void render(unsigned char *out, std::size_t bytes);    // device thread
    void workerLoop();                                      // worker thread
    // Decodes ahead into a stream's buffer, up to limit bytes or until the buffer is full.
    // With onlyWhilePlaying it gives up as soon as the stream is no longer playing.
    // Returns the bytes added.
    std::size_t fill(Stream &stream, std::size_t limit, bool onlyWhilePlaying);
    bool seekLocked(Stream &stream, std::uint64_t pos); // with stream.decodeMutex held
    static void applyVolume(unsigned char *data, std::size_t bytes, float volume);
    // Whether anything is left to play, and telling the output so; with m_mutex held, the
    // second not on the device thread.
    bool wantedLocked() const;
    // Whether anything but handle's stream is being handed to the device; with m_mutex held.
    bool otherSoundLocked(AudioHandle handle) const;
    void beginLocked(); // with m_lifeMutex held
    void updateWantedLocked();
    // Puts the whole of a stream that is decoded to its end behind the tail and tells its end;
    // false (nothing done) where it does not fit or another stream plays. With m_mutex held.
    bool scheduleWholeLocked(AudioHandle handle, Stream &stream, Clock::time_point now);

    std::mutex m_lifeMutex; // serialises start() and shutdown()
    mutable std::mutex m_mutex;
    std::map<AudioHandle, std::shared_ptr<Stream>> m_streams;
    AudioHandle m_lastHandle = 0; // handles count up for the whole run, never reused
    std::atomic<bool> m_started{false}; // written with m_mutex held
    bool m_quit = false;
    std::condition_variable m_wake;
    std::thread m_worker;
    Output m_output;
    DeviceFactory m_factory = makeSystemDevice;
    std::vector<unsigned char> m_mix; // the device thread's scratch for a second stream
    // What the next buffer starts with: the last bytes of a stream that has ended, taken from it
    // one buffer early, and short songs played behind them whole (scheduleWholeLocked), so that
    // the next song can be started in time to follow them in the same device buffer.
    std::vector<unsigned char> m_tail;
    std::size_t m_tailBytes = 0;
    AudioHandle m_heldHandle = 0; // the stream paused while the device held its sound
    // The device dropped its queue and has been given only silence since: a play may drop that
    // silence too and be heard at once (after a song that ended it must not: the silence there
    // is the delay between songs).
    bool m_silentSinceDrop = false;
    bool m_wantedTold = false;  // what the output was told last
    bool m_wantedStale = false; // the device thread saw that changed: the worker tells it
    std::vector<AudioHandle> m_ended; // streams whose end is still to be told
    // The device's clock: frames rendered since start, counted on across devices, and the last
    // buffer rendered (its first frame, its length, and when the device asked for it).
    std::uint64_t m_frames = 0;
    std::uint64_t m_clockFirst = 0;
    std::size_t m_clockFrames = 0; // 0 until a device has rendered
    Clock::time_point m_clockAt;
    // The stream that played to its end last: the device frame just after its last sample, and
    // when that frame is heard (by the last buffer that reached it; kept once the device closes).
    AudioHandle m_endHandle = 0;
    std::uint64_t m_endFrame = 0;
    Clock::time_point m_endHeardAt;
    AudioEndedCallback m_endedCallback = nullptr;
    void *m_endedContext = nullptr;
    std::string m_streamName;
    std::atomic<float> m_volume{1.0f};
};
