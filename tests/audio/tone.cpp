/*
 * Fits a sine and a constant to one channel by least squares. Fits over 50 ms blocks give a phase
 * for each, the slope of that phase over time corrects the frequency, and a last fit over the
 * whole window splits it into the sine and the rest.
 */
#include "tone.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Fit
{
    double a = 0, b = 0, c = 0; // a cos + b sin + c
};

// Least squares of x[0..n) against cos, sin and a constant at angular step w.
Fit fitSine(const double *x, std::size_t n, double w, double phase0)
{
    // The normal equations: m sums the products of the three basis functions, v those with the
    // samples.
    double m[3][3] = {}, v[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = phase0 + w * double(i);
        const double f[3] = {std::cos(t), std::sin(t), 1.0};
        for (int r = 0; r < 3; ++r) {
            v[r] += f[r] * x[i];
            for (int c = 0; c < 3; ++c)
                m[r][c] += f[r] * f[c];
        }
    }
    // Gaussian elimination; the system is well conditioned for a window of many periods.
    for (int k = 0; k < 3; ++k) {
        for (int r = k + 1; r < 3; ++r) {
            const double q = m[r][k] / m[k][k];
            for (int c = k; c < 3; ++c)
                m[r][c] -= q * m[k][c];
            v[r] -= q * v[k];
        }
    }
    double s[3];
    for (int k = 2; k >= 0; --k) {
        double sum = v[k];
        for (int c = k + 1; c < 3; ++c)
            sum -= m[k][c] * s[c];
        s[k] = sum / m[k][k];
    }
    return {s[0], s[1], s[2]};
}

} // namespace

ToneMeasure measureTone(const QByteArray &pcm, int rate, int channels, int channel, double nominal,
                        double skipSeconds)
{
    const std::size_t frames = std::size_t(pcm.size()) / std::size_t(2 * channels);
    const std::size_t skip = std::size_t(skipSeconds * rate);
    // More than 100 ms must remain after trimming: that makes at least two blocks, without which
    // the slope below would divide by zero. Shorter input gives zeros.
    if (frames <= 2 * skip + std::size_t(rate / 10))
        return {};
    std::vector<double> x(frames - 2 * skip);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::int16_t s;
        std::memcpy(&s, pcm.constData() + ((skip + i) * std::size_t(channels) + std::size_t(channel)) * 2, 2);
        x[i] = s;
    }
    // The frequency from how the phase moves from block to block: twice, the second time
    // around the first estimate.
    const double pi = std::acos(-1.0);
    double f = nominal;
    const std::size_t block = std::size_t(rate / 20);
    const std::size_t blocks = x.size() / block;
    for (int pass = 0; pass < 2; ++pass) {
        const double w = 2 * pi * f / rate;
        double sumT = 0, sumP = 0, sumTT = 0, sumTP = 0, last = 0;
        for (std::size_t k = 0; k < blocks; ++k) {
            // The start phase keeps the blocks on one time axis, so a tone at exactly f has the
            // same phase in each and a frequency error shows as drift.
            const Fit fit = fitSine(x.data() + k * block, block, w, w * double(k * block));
            double p = std::atan2(-fit.b, fit.a);
            if (k > 0) {
                // Undoes the wrap of atan2: after 3.1, a p of -3.1 becomes about 3.18. This needs
                // f within 10 Hz of the tone, half a turn per block.
                while (p - last > pi)
                    p -= 2 * pi;
                while (p - last < -pi)
                    p += 2 * pi;
            }
            last = p;
            const double t = (double(k * block) + double(block) / 2) / rate;
            sumT += t;
            sumP += p;
            sumTT += t * t;
            sumTP += t * p;
        }
        const double n = double(blocks);
        const double slope = (n * sumTP - sumT * sumP) / (n * sumTT - sumT * sumT);
        // The slope is in radians per second: a 1000.5 Hz tone measured at 1000 gives about 3.14,
        // so f gains 0.5.
        f += slope / (2 * pi);
    }
    const double w = 2 * pi * f / rate;
    const Fit fit = fitSine(x.data(), x.size(), w, 0);
    double signal = 0, rest = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = w * double(i);
        const double s = fit.a * std::cos(t) + fit.b * std::sin(t);
        signal += s * s;
        // The constant offset counts neither as signal nor as rest.
        const double r = x[i] - s - fit.c;
        rest += r * r;
    }
    return {f, 10 * std::log10(rest / signal)};
}
