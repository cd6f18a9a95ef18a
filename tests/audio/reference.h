#pragma once
// What the tests compare the audio layer against: libmpg123's own decode of a file, and
// helpers to read what the disk driver wrote.

#include <QByteArray>
#include <QString>

#include <functional>

struct ReferenceDecode
{
    QByteArray pcm; // 16-bit, the file's own rate and channels, gapless
    int rate = 0;
    int channels = 0;
};

QString fixture(const char *name);
// Decodes the whole file with plain libmpg123 (gapless, native format), as `mpg123 --gapless`
// does: without a scan, so that a cut-off file keeps its tag's start trim. Empty on failure.
ReferenceDecode referenceDecode(const QString &path);
QByteArray readAll(const QString &path);

// True when `out` is `ref` with nothing but whole silent frames (4 zero bytes) added before,
// between or after its frames; otherwise false with a description in `why`.
bool isRefWithSilenceAdded(const QByteArray &out, const QByteArray &ref, QString *why);
// The number of leading frames of `ref` found in `out`, allowing silent frames in between.
qsizetype matchedPrefixFrames(const QByteArray &out, qsizetype outFrom, const QByteArray &ref,
                              qsizetype *outEnd);

// Polls until cond holds or timeoutMs has passed; false on time-out.
bool waitFor(const std::function<bool()> &cond, int timeoutMs);
