/*
 * Gives audio tests something to measure against: files decoded by libmpg123 directly, the number
 * of frames soxr makes of a given input, and a comparison that accepts a reference with silence
 * added to it. Both decoding functions take their handle from the same helper, so their samples
 * are 16-bit and gapless. The comparison steps through 4 bytes at a time, one frame of 16-bit
 * stereo, so both of its inputs need that layout.
 */
#include "reference.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <mpg123.h>
#include <soxr.h>

#include <cstring>
#include <vector>

QString fixture(const char *name)
{
    return QStringLiteral(TW_FIXTURE_DIR "/") + QString::fromUtf8(name);
}

namespace {

// libmpg123 as it decodes by itself: gapless, every rate in 16-bit mono or stereo.
mpg123_handle *newReferenceHandle()
{
    mpg123_handle *h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    // Clears the formats a new handle accepts, so that only the 16-bit ones added below remain.
    mpg123_format_none(h);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return h;
}

} // namespace

ReferenceDecode referenceDecode(const QString &path)
{
    ReferenceDecode result;
    mpg123_handle *h = newReferenceHandle();
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(h, QFile::encodeName(path).constData()) == MPG123_OK
        && mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK) {
        result.rate = int(rate);
        result.channels = channels;
        unsigned char buffer[16384];
        for (;;) {
            size_t done = 0;
            const int rc = mpg123_read(h, buffer, sizeof buffer, &done);
            // Appended before the code is tested, since the read that reports the end can still
            // deliver samples. A format change does not stop the loop: later samples join the same
            // array, while rate and channels stay those of the first format.
            result.pcm.append(reinterpret_cast<const char *>(buffer), qsizetype(done));
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(h);
    return result;
}

QVector<ReferencePart> referenceParts(const QString &path)
{
    QVector<ReferencePart> parts;
    mpg123_handle *h = newReferenceHandle();
    if (mpg123_open(h, QFile::encodeName(path).constData()) == MPG123_OK) {
        unsigned char buffer[16384];
        // Starting as if a new format had been announced creates the first part before any samples
        // are appended; parts.last() needs one to exist.
        for (int rc = MPG123_NEW_FORMAT;;) {
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(h, &rate, &channels, &encoding);
                // A format announced again unchanged continues the current part. A file going from
                // 44100 Hz stereo to 48000 Hz stereo gives two parts.
                if (parts.isEmpty() || parts.last().rate != rate || parts.last().channels != channels)
                    parts.append({int(rate), channels, {}});
            }
            size_t done = 0;
            rc = mpg123_read(h, buffer, sizeof buffer, &done);
            parts.last().pcm.append(reinterpret_cast<const char *>(buffer), qsizetype(done));
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(h);
    return parts;
}

// Runs silence through a real resampler to 44100 Hz and counts what comes out; -1 means the
// resampler could not be created.
qint64 soxrFrames(qint64 frames, int rate, int channels)
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(rate, 44100, unsigned(channels), &error, &io, &quality, &runtime);
    if (error)
        return -1;
    // How much comes out depends on how much went in, not on what.
    std::vector<std::int16_t> in(std::size_t(4096 * channels)), out(std::size_t(32768 * channels));
    qint64 made = 0;
    for (qint64 fed = 0; fed < frames;) {
        const std::size_t n = std::size_t(qMin<qint64>(4096, frames - fed));
        size_t used = 0, got = 0;
        soxr_process(soxr, in.data(), n, &used, out.data(), out.size() / channels, &got);
        // Advances by what soxr took, not by what was offered, so frames it left are offered
        // again. If it takes everything, 10000 frames go in as 4096, 4096 and 1808.
        fed += qint64(used);
        made += qint64(got);
    }
    // A null input tells soxr that no more is coming. The frames its filter still holds are
    // drained until a call yields none; without this the count would fall short.
    for (;;) {
        size_t got = 0;
        soxr_process(soxr, nullptr, 0, nullptr, out.data(), out.size() / channels, &got);
        if (got == 0)
            break;
        made += qint64(got);
    }
    soxr_delete(soxr);
    return made;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {
bool silentFrame(const char *p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}
} // namespace

// Takes outFrom and gives outEnd in bytes, but returns frames. With output silence, A, silence, B
// and reference A, B, it returns 2 and sets outEnd to 16; with output A, C it stops at C,
// returning 1 and 4.
qsizetype matchedPrefixFrames(const QByteArray &out, qsizetype outFrom, const QByteArray &ref,
                              qsizetype *outEnd)
{
    // Greedy is exact here: a silent output frame facing a silent reference frame can be
    // either, and both choices leave the same rest to match.
    qsizetype i = outFrom, j = 0;
    while (i + 4 <= out.size() && j + 4 <= ref.size()) {
        if (std::memcmp(out.constData() + i, ref.constData() + j, 4) == 0)
            j += 4;
        else if (!silentFrame(out.constData() + i))
            break;
        i += 4;
    }
    if (outEnd)
        *outEnd = i;
    return j / 4;
}

bool isRefWithSilenceAdded(const QByteArray &out, const QByteArray &ref, QString *why)
{
    qsizetype end = 0;
    const qsizetype frames = matchedPrefixFrames(out, 0, ref, &end);
    // Compared in bytes, so a reference that ends in a partial frame never passes. An empty one
    // passes this test, and the output must then be silent throughout.
    if (frames * 4 != ref.size()) {
        *why = QStringLiteral("output departs from the reference at reference frame %1 of %2 "
                              "(output byte %3)")
                   .arg(frames).arg(ref.size() / 4).arg(end);
        return false;
    }
    for (qsizetype i = end; i + 4 <= out.size(); i += 4) {
        if (!silentFrame(out.constData() + i)) {
            *why = QStringLiteral("sound after the end, at output byte %1").arg(i);
            return false;
        }
    }
    return true;
}

bool waitFor(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0. The sleep handles no events, so the condition must not depend on events
    // delivered to this thread.
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qSleep(2);
    }
    return true;
}
