/*
 * Turns a path into a stream, and a stream into its rendered bytes or length, beside helpers that
 * write files, set their times and count threads.
 */
#pragma once
// What the audio files and lengths suites share.

#include "audio.h"
#include "audio_testing.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

namespace audiofiles {

inline void appendTo(const unsigned char *data, std::size_t bytes, void *context)
{
    // context is the QByteArray whose address renderToEnd passes.
    static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(data), qsizetype(bytes));
}

inline QByteArray renderToEnd(AudioHandle handle)
{
    QByteArray out;
    twAudioRenderToEnd(handle, &appendTo, &out);
    return out;
}

inline AudioHandle open(const QString &path)
{
    // The caller owns the handle and frees it, as lengthOf does.
    return BASS_StreamCreateFile(false, path.utf16(), 0, 0, BASS_UNICODE);
}

inline void setModified(const QString &path, time_t seconds)
{
    // The first entry is the access time, left as it is; the second sets the modification time to
    // a whole second.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed QVERIFY returns from this helper only; the calling test runs on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

inline std::uint64_t lengthOf(const QString &path)
{
    const AudioHandle h = open(path);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    BASS_StreamFree(h);
    return length;
}

inline int threadCount()
{
    // Linux keeps one directory here per thread of the process.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace audiofiles
