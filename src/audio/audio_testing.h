#pragma once
// Hooks for tests and benchmarks; the player itself never calls them.

#include "audio.h"

#include <cstddef>
#include <cstdint>

// Plays a stopped or paused stream from its position to its end through the same decode,
// conversion, buffer and volume path the device gets, as fast as it decodes, handing each
// device-format buffer to sink instead of the device. Returns the bytes given, all bits set
// for a bad or playing handle. Afterwards the stream is stopped at its end, like one that
// was played through. Waits first until the device side has taken up every change asked of
// it before (a buffer's time at most while a device runs, at once while none does).
using AudioSink = void (*)(const unsigned char *data, std::size_t bytes, void *context);
std::uint64_t twAudioRenderToEnd(AudioHandle handle, AudioSink sink, void *context);

// Every device opened from the next BASS_Init on comes from factory; an empty one restores the
// player's own choice (makeSystemDevice).
// Call it with output stopped.
#include "output.h"
void twAudioSetDeviceFactory(DeviceFactory factory);
// Whether a working device is open just now.
bool twAudioDeviceOpen();
// The device's timing (idle close, reopen backoff, how long BASS_Free waits for a close) for
// every output started from the next BASS_Init on. Tests shorten it; the player keeps
// OutputTiming's defaults.
void twAudioSetTiming(const OutputTiming &timing);

// Runs fn on the calling thread while it holds every lock that the user-interface thread's
// calls here take (other than a stream's own decoding lock and the device's): meanwhile those
// calls wait, and the device goes on playing what was decoded ahead.
void twAudioWithControlLocks(void (*fn)(void *context), void *context);

// Forgets every length measured so far, so that the next open or twAudioFileSeconds of each
// file measures it again.
void twAudioForgetLengths();
