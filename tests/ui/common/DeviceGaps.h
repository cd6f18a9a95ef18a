#pragma once
// What the device was given, as the disk driver wrote it (16-bit stereo, 44.1 kHz): the silent
// stretches between the songs' tones, in ms.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

inline QList<double> silencesMs(const QByteArray &raw)
{
    const auto *s = reinterpret_cast<const std::int16_t *>(raw.constData());
    QList<double> gaps;
    qsizetype lastLoud = -1;
    for (qsizetype i = 0; i < raw.size() / 4; ++i) {
        if (std::abs(int(s[2 * i])) < 200)
            continue;
        // Longer than a few periods of the tones: a gap, not a zero crossing.
        if (lastLoud >= 0 && i - lastLoud > 200)
            gaps.append((i - lastLoud) * 1000.0 / 44100);
        lastLoud = i;
    }
    return gaps;
}
