#pragma once
// The lengths of many songs at once, for a playlist save.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

// The busy cursor over every window, from the first pulse() after a moment has passed until
// this is destroyed; nothing for work done quicker than that.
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

// songSeconds(fileOf(row)) for every row from 0 to rows - 1, in row order, measured on all
// cores; returns when all are known. fileOf is called from several threads at once. The
// calling thread takes its share and pulses busy between its steps.
QList<int> songSecondsOfRows(qsizetype rows, const std::function<QByteArray(qsizetype row)> &fileOf,
                             BusyCursor &busy);
