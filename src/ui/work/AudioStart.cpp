/*
 * Opens the sound device on a std::async thread and hands the outcome over through one
 * function-local future.
 */
#include "AudioStart.h"

#include "audio.h"

#include <future>

namespace {
std::future<bool> &pendingStart()
{
    static std::future<bool> pending;
    return pending;
}
} // namespace

void beginAudioStart()
{
    pendingStart() = std::async(std::launch::async, [] {
        const bool started = BASS_Init(-1, 44100, 0, nullptr, nullptr);
        twAudioThreadDone();
        return started;
    });
}

bool finishAudioStart(void *window)
{
    std::future<bool> &pending = pendingStart();
    // get() empties the future, so a later call opens the device itself.
    if (pending.valid())
        return pending.get();
    return BASS_Init(-1, 44100, 0, window, nullptr);
}
