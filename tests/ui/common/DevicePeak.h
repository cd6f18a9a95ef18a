#pragma once
// What the device gets: the loudest sample of a whole song at the present output volume.

#include "Windows4.h"
#include "audio.h"
#include "audio_testing.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

inline int peakAtDevice(const QString &file)
{
    const QString path = Windows4::fixture(file);
    const AudioHandle h = BASS_StreamCreateFile(false, path.utf16(), 0, 0, BASS_UNICODE);
    int peak = -1;
    twAudioRenderToEnd(
        h,
        [](const unsigned char *data, std::size_t bytes, void *context) {
            int &p = *static_cast<int *>(context);
            const auto *s = reinterpret_cast<const std::int16_t *>(data);
            for (std::size_t i = 0; i < bytes / 2; ++i)
                p = qMax(p, std::abs(int(s[i])));
        },
        &peak);
    BASS_StreamFree(h);
    return peak;
}
