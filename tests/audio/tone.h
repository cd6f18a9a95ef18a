#pragma once
// Measures a recorded sine: its frequency and how much of the signal is not that sine.

#include <QByteArray>

struct ToneMeasure
{
    double frequency = 0; // Hz
    double thdN = 0;      // everything but the fundamental against it, in dB (negative)
};

// pcm: 16-bit interleaved, `channels` channels at `rate`; measures `channel` between
// skipSeconds from either end. nominal: the frequency the tone was made at.
ToneMeasure measureTone(const QByteArray &pcm, int rate, int channels, int channel, double nominal,
                        double skipSeconds = 0.1);
