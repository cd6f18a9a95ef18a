#pragma once
// What the advance and delay suites share: short songs, a song ended by itself, the queue.

#include "Windows4.h"
#include "Enqueed.h"
#include "ListBox.h"
#include "Main.h"
#include "audio.h"
#include "audio_testing.h"

#include <QByteArray>
#include <QFile>
#include <QScopedPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace advance {

inline QStringList fixtures(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(Windows4::fixture(QStringLiteral("short%1.mp3").arg(i % 5 + 1)));
    return out;
}

// The song in row `row` has just ended by itself: its stream is stopped, the advance is on.
inline void endedAt(int row)
{
    Form1->lbPlaylist->setItemIndex(row);
    Form1->playSelected();
    BASS_ChannelStop(songStream);
}

inline QStringList queue() { return Enq->lbenq->items().texts(); }

// Sets an environment variable for as long as it lives.
struct Env {
    Env(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~Env() { qputenv(m_name, m_old); }
    const char *m_name;
    QByteArray m_old;
};

// SDL's disk driver writing what the device gets into a file of its own, for as long as this
// lives; windows made after it play there.
struct DiskDevice {
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("device.raw"));
    Env driver{"SDL_AUDIODRIVER", "disk"};
    Env file{"SDL_DISKAUDIOFILE", QFile::encodeName(out)};

    // Windows made afresh in w whose device closes idleCloseMs after its last sound (0: the
    // suite's own timing).
    static void newWindows(QScopedPointer<Windows4> &w, int idleCloseMs = 0)
    {
        w.reset();
        const OutputTiming timing = outputTiming();
        OutputTiming idle = timing;
        if (idleCloseMs > 0)
            idle.idleClose = std::chrono::milliseconds(idleCloseMs);
        twAudioSetTiming(idle);
        w.reset(new Windows4);
        twAudioSetTiming(timing);
    }
    // What the device was given; complete once the windows, and with them the device, are gone.
    QByteArray written() const
    {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace advance
