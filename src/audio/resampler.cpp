#include "resampler.h"

#include "log.h"

#include <soxr.h>

Resampler::Resampler(int fromRate, int toRate, int channels)
    : m_ratio(double(toRate) / double(fromRate))
    , m_channels(channels)
{
    // High quality (20-bit precision, linear phase): on tones it measures the same as sox's
    // very-high-quality rate, and costs a third of the decode. Rounded without dither, so that
    // the same song gives the same samples every time.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1); // no threads of its own
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(fromRate, toRate, unsigned(channels), &error, &io, &quality, &runtime);
    if (error) {
        qCWarning(lcAudio, "resampler for %d Hz failed: %s", fromRate, error);
        soxr_delete(m_soxr);
        m_soxr = nullptr;
    }
}

Resampler::~Resampler()
{
    soxr_delete(m_soxr);
}

void Resampler::run(const std::int16_t *in, std::size_t frames, std::vector<std::int16_t> &out)
{
    if (!m_soxr)
        return;
    const std::size_t channels = std::size_t(m_channels);
    // Room for what this input gives, plus slack for the filter's rounding; with no input
    // (a flush) the library gives its rest in as many calls as it needs.
    const std::size_t room = std::size_t(double(frames) * m_ratio) + 256;
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + room * channels);
        std::size_t used = 0, made = 0;
        const soxr_error_t error = soxr_process(m_soxr, in, in ? frames : 0, &used, out.data() + at, room, &made);
        out.resize(at + made * channels);
        if (error) {
            qCWarning(lcAudio, "resampling failed: %s", error);
            return;
        }
        if (in) {
            in += used * channels;
            frames -= used;
            if (frames == 0 && made < room)
                return;
        } else if (made == 0) {
            return;
        }
    }
}

void Resampler::put(const std::int16_t *in, std::size_t frames, std::vector<std::int16_t> &out)
{
    if (frames > 0)
        run(in, frames, out);
}

void Resampler::flush(std::vector<std::int16_t> &out)
{
    run(nullptr, 0, out);
}
