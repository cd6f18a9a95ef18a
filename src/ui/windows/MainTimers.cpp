// The three timers of the main window sleep while nothing they show can change by itself: a
// paused or stopped stream does not move, and a stream the user stopped does not advance. Any
// command, song start or change of the rows wakes them, on the beat they had since start-up, so
// each tick falls when it would have fallen had the timer never slept.

#include "Main.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace {

bool streamMoves()
{
    const std::uint32_t state = BASS_ChannelIsActive(songStream);
    return state == BASS_ACTIVE_PLAYING || state == BASS_ACTIVE_STALLED;
}

} // namespace

void TForm1::startTimers()
{
    m_timersStarted.start();
    for (QTimer *t : {tTrackTimer, tplaynext, what})
        t->start();
}

bool TForm1::mayChangeAlone(const QTimer *timer) const
{
    if (timer == tplaynext) // a paused song does not end; a stopped one waits for Play
        return !stoppedByUser && BASS_ChannelIsActive(songStream) != BASS_ACTIVE_PAUSED;
    return streamMoves(); // the position and the marked row follow the stream alone
}

void TForm1::runTick(QTimer *timer, const std::function<void()> &tick)
{
    // The first tick after a wake ran on the rest of a period; the beat goes on from here.
    if (const auto period = m_restingPeriods.find(timer); period != m_restingPeriods.end()) {
        timer->setInterval(*period);
        m_restingPeriods.erase(period);
    }
    {
        QScopedValueRollback<bool> inTick(m_inTick, true);
        tick();
    }
    if (timer->isActive() && !mayChangeAlone(timer)) {
        m_restingPeriods.insert(timer, timer->interval());
        timer->stop();
    }
}

void TForm1::wakeTimers()
{
    if (!m_timersStarted.isValid())
        return;
    const qint64 since = m_timersStarted.elapsed();
    for (QTimer *t : {tTrackTimer, tplaynext, what}) {
        const auto period = m_restingPeriods.constFind(t);
        if (t->isActive() || period == m_restingPeriods.constEnd())
            continue; // running, or stopped by someone else, who starts it again
        const int ms = qMax(1, *period);
        t->start(int(ms - since % ms));
    }
}
