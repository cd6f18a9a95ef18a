#pragma once
// What the advance and delay suites share: short songs, a song ended by itself, the queue.

#include "Windows4.h"
#include "Enqueed.h"
#include "ListBox.h"
#include "Main.h"
#include "audio.h"

#include <QByteArray>
#include <QStringList>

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

} // namespace advance
