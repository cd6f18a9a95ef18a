/*
 * Begins opening the sound output early and collects the result later.
 */
#include "AudioStart.h"

#include "audio.h"

void beginAudioStart()
{
    twAudioBeginInit();
}

bool finishAudioStart()
{
    return BASS_Init(-1, 44100, 0, nullptr, nullptr);
}
