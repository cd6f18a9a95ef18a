#pragma once
// The sound device and the state machine that keeps it: open while something plays, closed
// when idle, reopened with backoff when the system takes it away.
//
// Threads. A device runs its own thread, which calls the render function for every buffer it
// needs; render must only copy audio that is already decoded (no decoding, no file I/O, no lock
// that the user-interface thread takes), and must not call into Output: the device thread takes
// none of Output's locks. Output's own thread opens and closes devices and watches for a device
// that stalls, so neither the caller of setWanted nor the device thread ever waits for a sound
// server.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// One opened device. The seam between the player and the system's audio: the sound server's
// own client library or SDL in the player (device_pulse.cpp, device_sdl.cpp), scripted devices
// in tests.
//
// Threads: open, close and probe run on Output's thread; render runs on the device's own thread;
// alive, change, bufferBytes and queuedBytes may be called from any thread while the device is
// open (Output keeps close from running meanwhile).
// What becomes of the sound a device holds and has not played (AudioDevice::change).
struct QueueChange
{
    bool drop = false;
    bool hold = false;
    bool resume = false;
    std::uint32_t device = 0; // the device opened it is meant for (Output numbers them)
    bool any() const { return drop || hold || resume; }
};

class AudioDevice
{
public:
    // Applies the transport changes that have come, fills out, and returns what the changes
    // applied since the last call ask of the sound the device queued before this buffer: a
    // device that can drop or hold does that before it queues out. With bytes 0 it only applies.
    using Render = std::function<QueueChange(unsigned char *out, std::size_t bytes)>;
    virtual ~AudioDevice() = default;
    // Opens the default device at 44.1 kHz, stereo, 16-bit, and starts calling render at once.
    // streamName is what the sound server shows for it. False when no device can be opened.
    // May block for as long as the system does.
    virtual bool open(Render render, const std::string &streamName) = 0;
    // False once the open device has reported itself gone (unplugged, server died). Called from
    // inside render, too. Never blocks.
    virtual bool alive() const = 0;
    // Stops calling render, then closes. May block for as long as the system does.
    virtual void close() = 0;
    // Bytes render is asked for at a time (at most).
    virtual std::size_t bufferBytes() const = 0;
    // Calls queue, once, with what the device will do of asked to the sound it and the system
    // below it hold and have not played ({} where it cannot): drop discards it (what render gives
    // next is heard next), hold stops playing it and keeps it, resume plays on. queue puts that
    // beside the transport change it belongs to, and render hands it back with the first buffer
    // that change applies to; the device does it then, on its own thread, and the caller only
    // wakes that thread, so that it is done at once even when no buffer is due. Returns whether
    // the device will do it; one that cannot (the default) only calls queue. A held device asks
    // for nothing until it resumes. Takes no lock that the device thread holds while it renders;
    // never blocks.
    virtual bool change(const QueueChange &asked, const std::function<void(const QueueChange &)> &queue)
    {
        (void)asked;
        queue(QueueChange{});
        return false;
    }
    // Whether change can drop and hold (fixed for the device's life).
    virtual bool canChange() const { return false; }
    // Whether a device would open, learnt without opening one (and without waking the sound
    // server's sink); false where the device cannot tell, and the start-up check opens it.
    // Output's thread. May block for as long as the system does.
    virtual bool probe() { return false; }
    // Bytes the device keeps queued ahead of what is heard: what render must be able to give at
    // once after a drop.
    virtual std::size_t queuedBytes() const { return bufferBytes(); }
};

using DeviceFactory = std::function<std::unique_ptr<AudioDevice>()>;
std::unique_ptr<AudioDevice> makeSdlDevice();
// The sound server's own client library (PulseAudio's protocol, which PipeWire also serves);
// open fails where no such server answers.
std::unique_ptr<AudioDevice> makePulseDevice();
// What the player uses: SDL whenever SDL_AUDIODRIVER is set; otherwise the sound server's client
// library where a server answers, SDL where none does. Once a server has answered in this run,
// only the server is tried again (after it died, until it is back).
std::unique_ptr<AudioDevice> makeSystemDevice();

// Device buffer: 4096 frames, some 93 ms at 44.1 kHz; room for a busy machine or a dragged
// window without a dropout at the server.
inline constexpr int kDeviceBufferFrames = 4096;

// How long the device is kept and waited for. The player uses these values; tests shorten them.
struct OutputTiming
{
    // How long the device stays open after the last stream stopped playing: the gap between two
    // songs (with a delay of up to 1 s) and a short pause keep it; longer idling lets the sound
    // server suspend its sink.
    std::chrono::milliseconds idleClose{1200};
    // Retries after a lost device: first soon, then doubling up to retryMax.
    std::chrono::milliseconds retryFirst{100};
    std::chrono::milliseconds retryMax{2000};
    // How long shutting the output down waits for a device to close before leaving it behind.
    std::chrono::milliseconds stopDeadline{1000};
    // A device that has not asked for a buffer for this long while something plays has stalled
    // without a word: it is closed and reopened as a lost one is. Also how often the output
    // looks, while something plays.
    std::chrono::milliseconds stallLimit{400};
};
// The timing every Output started from now on uses; any thread.
OutputTiming outputTiming();
void setOutputTiming(const OutputTiming &timing);

class Output
{
public:

    Output() = default;
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // begin, start, stop and setStreamName: the owner's thread (the one that runs
    // BASS_Init/BASS_Free).
    // begin starts the output's thread, which opens a device at once to learn whether sound
    // works, then keeps it, with the timing set at this moment; it returns at once. start waits
    // for that answer (beginning first where begin was not called): false when no device opened,
    // and the thread is gone. render is called on device threads only while a device is open.
    void begin(DeviceFactory factory, AudioDevice::Render render, const std::string &streamName);
    bool start(DeviceFactory factory, AudioDevice::Render render, const std::string &streamName);
    bool begun() const { return m_shared != nullptr; }
    // Ends the device within the timing's stop deadline: a close that takes longer is left to
    // finish on its own. Either way render is not running and is never called again once this
    // returns. Returns false when the close was left behind.
    bool stop();

    // Any thread but a device's (start and stop excluded), cheap, never blocks on the device:
    // whether a device should be running.
    void setWanted(bool wanted);
    // The name for the next device opened: a running device keeps the one it was opened with.
    void setStreamName(const std::string &name);
    // Any thread but a device's: AudioDevice::change on the open device, numbered for it, or
    // queue({}) alone when none is open. Never waits for the device thread, nor for a device's
    // open or close. Neither the caller nor queue may take a lock that render takes.
    bool change(const QueueChange &asked, const std::function<void(const QueueChange &)> &queue);
    // Tests: runs fn holding the output's own locks (not the device's).
    void withLocks(void (*fn)(void *), void *context);
    // Whether the open device holds its sound (a change with hold applied, no resume since).
    bool held() const;
    // Whether the open device can drop and hold (AudioDevice::canChange); any thread.
    bool changes() const;
    // Bytes the open device keeps queued (its buffer when none is open); any thread.
    std::size_t queuedBytes() const;
    // Whether a working device is open just now: the owner's thread, or any thread while no
    // start or stop runs (tests poll it).
    bool deviceOpen() const;

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
