#pragma once
// What the tests compare the audio layer against: libmpg123's own decode of a file, and
// helpers to read what the disk driver wrote.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

struct ReferenceDecode
{
    QByteArray pcm; // 16-bit, the file's own rate and channels, gapless
    int rate = 0;
    int channels = 0;
};

struct ReferencePart
{
    int rate = 0;
    int channels = 0;
    QByteArray pcm;
};

QString fixture(const char *name);
// Decodes the whole file with plain libmpg123 (gapless, native format), as `mpg123 --gapless`
// does: without a scan, so that a cut-off file keeps its tag's start trim. Empty on failure.
ReferenceDecode referenceDecode(const QString &path);
QByteArray readAll(const QString &path);
// The same decode in the parts it comes in: a new part wherever the rate or the channel count
// changes, each in its own format.
QVector<ReferencePart> referenceParts(const QString &path);
// The frames libsoxr gives, flushed, for `frames` frames at `rate` made into 44.1 kHz with the
// player's settings (high quality, 16-bit in and out, no dither).
qint64 soxrFrames(qint64 frames, int rate, int channels);

// True when `out` is `ref` with nothing but whole silent frames (4 zero bytes) added before,
// between or after its frames; otherwise false with a description in `why`.
bool isRefWithSilenceAdded(const QByteArray &out, const QByteArray &ref, QString *why);
// The number of leading frames of `ref` found in `out`, allowing silent frames in between.
qsizetype matchedPrefixFrames(const QByteArray &out, qsizetype outFrom, const QByteArray &ref,
                              qsizetype *outEnd);

// Polls until cond holds or timeoutMs has passed; false on time-out.
bool waitFor(const std::function<bool()> &cond, int timeoutMs);
