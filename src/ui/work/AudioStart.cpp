#include "AudioStart.h"

#include "audio.h"

void beginAudioStart()
{
    twAudioBeginInit();
}

bool finishAudioStart(void *window)
{
    return BASS_Init(-1, 44100, 0, window, nullptr);
}
