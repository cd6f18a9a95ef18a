#pragma once
// The lengths of many songs at once, for a playlist save.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

// The busy cursor over every window, from the first pulse() after a moment has passed until
// this is destroyed; nothing for work done quicker than that. Window thread only.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    void pulse();

private:
    QElapsedTimer m_clock;
    bool m_shown = false;
};

// songSeconds(fileOf(row)) for every row from 0 to rows - 1, in row order; returns when all are
// known. Called on the window thread, which takes its share of the rows and pulses busy between
// its steps; Qt's global thread pool lends the other cores. So fileOf, and with it songSeconds
// (that is, twAudioFileSeconds of the audio layer), is called on the window thread and on pool
// threads at once; each pool thread then calls twAudioThreadDone before it is handed back. The
// first exception any of them throws is rethrown here, after all have stopped.
QList<int> songSecondsOfRows(qsizetype rows, const std::function<QByteArray(qsizetype row)> &fileOf,
                             BusyCursor &busy);
