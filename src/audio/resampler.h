#pragma once
// A song at another rate made into the device's rate: one continuous stream from start (or a
// seek) to end, so that no frame or buffer boundary is heard. Its output starts with the first
// input sample (the filter's delay is not heard) and ends with the last once flushed.
//
// Not thread-safe: owned by one stream, used under its decodeMutex.

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

class Resampler
{
public:
    Resampler(int fromRate, int toRate, int channels);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // False when the library could not make a converter: nothing comes out.
    bool valid() const { return m_soxr != nullptr; }
    // Converts interleaved 16-bit frames, appending what comes out to out.
    void put(const std::int16_t *in, std::size_t frames, std::vector<std::int16_t> &out);
    // The input has ended: appends what the filter still holds.
    void flush(std::vector<std::int16_t> &out);

private:
    void run(const std::int16_t *in, std::size_t frames, std::vector<std::int16_t> &out);

    soxr *m_soxr = nullptr;
    const double m_ratio;
    const int m_channels;
};
