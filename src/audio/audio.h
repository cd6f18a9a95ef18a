#pragma once
// The player's audio layer: one output device, streams decoded from MP3 files.
//
// Contract for every function here:
// - Called from the user-interface thread unless its comment says otherwise; safe against the
//   layer's own threads (the output thread that opens and closes the device, the device's
//   thread, the decode-ahead worker). None blocks for longer than opening a file, except
//   BASS_Init (waits for the sound server's answer) and BASS_Free (waits for the device to
//   close, at most OutputTiming::stopDeadline).
// - A handle is never reused within a run. 0 and released handles name no stream: every
//   operation on them fails without effect (false, status 0, all bits set, or negative seconds).
// - Lengths and positions are bytes of the stream's own decoded 16-bit PCM, in the stream's own
//   rate and channel count (176400 bytes a second for 44.1 kHz stereo).

#include <cstdint>

using AudioHandle = std::uint32_t;

// The path given to BASS_StreamCreateFile is a NUL-terminated UTF-16 string (char16_t).
// Without it the path is NUL-terminated UTF-8.
inline constexpr std::uint32_t BASS_UNICODE = 0x80000000u;
inline constexpr std::uint32_t BASS_POS_BYTE = 0;

inline constexpr std::uint32_t BASS_ACTIVE_STOPPED = 0;
inline constexpr std::uint32_t BASS_ACTIVE_PLAYING = 1;
inline constexpr std::uint32_t BASS_ACTIVE_STALLED = 2;
inline constexpr std::uint32_t BASS_ACTIVE_PAUSED = 3;

inline constexpr std::uint64_t kAudioFailed64 = ~std::uint64_t{0};

// Opens the default output device (44100 Hz, stereo, 16-bit). device -1 (or 1) is the default.
// Returns false when no device can be opened, and when output is already started (the
// running output is left as it is). freq, flags, win and clsid are ignored. Blocks until the
// device has opened or failed: as long as the sound server takes to answer.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void *win, const void *clsid);
// Begins what BASS_Init does on the output's own thread and returns at once; the next BASS_Init
// waits for that answer instead of opening a device itself. Nothing else here works before it.
void twAudioBeginInit();
// Closes the device and releases every stream. Returns false when output was not started.
// Waits for the device to close: a few milliseconds while the sound server answers, at most
// OutputTiming::stopDeadline (1 s) when it does not, leaving the close to finish on its own.
bool BASS_Free();

// Opens a file for playing. mem must be false, offset and length 0 (the whole file); anything
// else gives 0. Returns 0 when output is not started, or the file is missing, unreadable, not
// a regular file or not decodable. Never blocks on a FIFO or device. Opening and measuring a
// stream starts no thread and no sound: a probe (create, length, free) stays cheap.
AudioHandle BASS_StreamCreateFile(bool mem, const void *file, std::uint64_t offset,
                                  std::uint64_t length, std::uint32_t flags);
bool BASS_StreamFree(AudioHandle handle);

// Plays on from the current position (restart false) or from the start (restart true).
// A stream that played to its end stays there with restart false.
// Start latency: a stream that was not playing is heard one device buffer after the call (some
// 93 ms through SDL; through the sound server's own library, what it keeps queued, some 460 ms),
// placed inside the device's buffer, wherever the device is in its buffer cycle. Through the
// server's library a play is heard at once where the server holds only silence queued since a
// stop or a seek (dropped), and a paused stream played on goes on at once (its sound was held).
// Two exceptions: played while the last bytes of a stream that ended are still to be handed
// to the device, it follows them without a gap; with no device running, it starts with the
// device that opens for it.
bool BASS_ChannelPlay(AudioHandle handle, bool restart);
// Pause, stop and a seek of a playing stream are heard at once through the sound server's own
// library (what it queued is dropped, or for a pause held); through SDL after what its buffer
// holds (up to two buffers).
bool BASS_ChannelPause(AudioHandle handle);
// Stops a playing or paused stream; the position stays where it was.
bool BASS_ChannelStop(AudioHandle handle);
// BASS_ACTIVE_*: 0 stopped (also for 0 or released handles and for a stream played to its
// end), 1 playing, 3 paused. A stream reads stopped at its end as soon as its last byte has been
// handed to the device, which plays it within two device buffers (some 186 ms through SDL;
// through the sound server's own library within what it keeps queued and its sink's latency,
// some 560 ms); twAudioSecondsToFollow tells when.
std::uint32_t BASS_ChannelIsActive(AudioHandle handle);

// Exact decoded length in bytes: what playing from start to end gives. All bits set on
// failure. mode must be BASS_POS_BYTE.
std::uint64_t BASS_ChannelGetLength(AudioHandle handle, std::uint32_t mode);
// Bytes handed to the device so far (not what was decoded ahead); all bits set on failure.
std::uint64_t BASS_ChannelGetPosition(AudioHandle handle, std::uint32_t mode);
// Seeks sample-exactly; a playing stream goes on from there. Positions past the end fail.
bool BASS_ChannelSetPosition(AudioHandle handle, std::uint64_t pos, std::uint32_t mode);
// Converts a byte count with the stream's own format; negative on failure.
double BASS_ChannelBytes2Seconds(AudioHandle handle, std::uint64_t pos);

// Releases what the libraries below keep for the calling thread. A thread other than the
// user-interface thread that called any function here calls this last, before it ends.
void twAudioThreadDone();

// What BASS_ChannelBytes2Seconds gives for the BASS_ChannelGetLength of a stream created from
// path (the file name's NUL-terminated bytes, as BASS_StreamCreateFile without BASS_UNICODE
// takes it), without making a stream: negative
// where BASS_StreamCreateFile would give 0. A length measured before in this run (by either
// function, for the same path, size and modification time) is taken without reading the file.
// Safe from any thread at once: each thread keeps one decoder for all the files it measures,
// which twAudioThreadDone releases.
double twAudioFileSeconds(const char *path);

// Scales everything sent to the device: 0 is silence, 1 leaves samples untouched.
// Values outside 0..1 fail. The level holds for the whole run, with or without output.
bool BASS_SetVolume(float volume);

// ---- Beyond the thirteen operations: news from the layer and the name it shows.

// Called once for a playing stream that has handed its last byte to the device; from then on
// it reads stopped at its end. Runs on an audio thread: it must return at once and touch no
// window (post the news to the window's own thread). nullptr stops the news; a callback just
// replaced may still be running, but none runs after BASS_Free has returned. Any thread, at any
// time (also while BASS_Init or a begun start runs).
using AudioEndedCallback = void (*)(AudioHandle handle, void *context);
void twAudioSetEndedCallback(AudioEndedCallback callback, void *context);
// For the stream whose end was told last: sets seconds to how long from now a BASS_ChannelPlay
// of another stream would start it right as this one's last sample has been heard (the news
// comes a buffer or two before that); negative once that moment has passed. A play d seconds
// after that moment leaves d seconds of silence between the two. Counted by the device's own
// clock while a device runs, by this machine's clock once it has closed. False for any other
// handle, and once the stream has been played again.
bool twAudioSecondsToFollow(AudioHandle handle, double *seconds);
// Tells the sound server's client library, through the process environment, the icon and
// role of the player's output (a value the user set stays). The environment must not change
// while another thread reads it, so a program calls this first, before it starts any thread;
// the first open of the sound device does it itself where that has not been done.
void twAudioPrepareProcess();
// The name the sound server shows for the player's output (the song playing; empty for none).
// The server learns it when the device is next opened: after an idle spell, not in mid-song.
void twAudioSetStreamName(const char *utf8);
