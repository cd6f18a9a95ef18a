// Auto-advance: when a song has ended by itself, wait the delay, then start the next one
// (the queue first, then a random row, then playlist order).
//
// The wait does not freeze the windows, yet the user's input during it is handled as if it had
// waited for the next song: the first key or mouse button that reaches any window of the
// program ends the wait at once, the next song starts, and only then does that input act.

#include "Main.h"

#include "Enqueed.h"
#include "ListBox.h"
#include "ScrollBar.h"
#include "Windows.h"
#include "textlist.h"

#include <QApplication>
#include <QEvent>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

bool streamStopped()
{
    return BASS_ChannelIsActive(songStream) == BASS_ACTIVE_STOPPED;
}

// Input that may act on what the advance changes (the song, the selection, the queue, the
// rows); pointer motion alone does not end the wait.
bool isUserCommand(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool allRowsFailed(const QSet<int> &failed, int rows)
{
    if (rows == 0 || failed.size() < rows)
        return false;
    int inRange = 0;
    for (int row : failed)
        inRange += (row >= 0 && row < rows);
    return inRange >= rows;
}

} // namespace

void TForm1::tplaynextTimer()
{
    if (stoppedByUser || !streamStopped())
        return;
    // A box opened by an earlier tick waits for the user; starting more would stack boxes.
    if (modalBoxOpen())
        return;
    if (m_advanceDelay && m_advanceDelay->isActive())
        return;
    // Once every row has failed to start, going on would only show the same message at every
    // tick; a command of the user (Play, Next, ...) or a new row lets the advance try again.
    if (allRowsFailed(m_failedRows, lbPlaylist->items().count()))
        return;

    const int delaySeconds = sbdelay->value();
    if (delaySeconds <= 0) {
        advance(); // at once: the next song follows the last one's final buffer, gapless
        return;
    }
    // The delay runs on a timer so the windows keep painting and reacting meanwhile.
    if (!m_advanceDelay) {
        m_advanceDelay = new QTimer(this);
        m_advanceDelay->setSingleShot(true);
        // A coarse timer may fire 5 % early: a delay of 1 s must not end after 950 ms.
        m_advanceDelay->setTimerType(Qt::PreciseTimer);
        connect(m_advanceDelay, &QTimer::timeout, this, [this] {
            int left = 0;
            if (waitLeftMs(left) && left > 0)
                armWait(left);
            else
                endWait();
        });
    }
    m_waitSeconds = delaySeconds;
    int left = delaySeconds * 1000;
    if (waitLeftMs(left))
        armWait(left);
    else
        m_advanceDelay->start(left); // nothing better to go by than this machine's clock
    qApp->installEventFilter(this);
}

void TForm1::armWait(int ms)
{
    // A device's clock may run apart from this machine's (by 1 % for a software device): the
    // timer aims a little early and asks the device's clock again.
    m_advanceDelay->start(ms > 40 ? ms - ms / 8 : ms);
}

bool TForm1::waitLeftMs(int &ms) const
{
    // The delay is silence the user hears: it counts from the moment the song that ended by
    // itself falls silent, which comes a buffer or two after the news of its end.
    double seconds = 0;
    if (!twAudioSecondsToFollow(songStream, &seconds))
        return false;
    ms = int(std::max(0L, std::lround((m_waitSeconds + seconds) * 1000)));
    return true;
}

void TForm1::endWait()
{
    m_advanceDelay->stop();
    qApp->removeEventFilter(this);
    handle([this] { advanceAfterDelay(); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (m_advanceDelay && m_advanceDelay->isActive() && isUserCommand(event->type()))
        endWait(); // the input itself is delivered afterwards, to the new song's state
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::advanceAfterDelay()
{
    // A box still open lets a later tick try again.
    if (stoppedByUser || !streamStopped() || modalBoxOpen())
        return;
    advance();
}

void TForm1::advance()
{
    const int n = lbPlaylist->items().count();
    TextList *queue = Enq ? &Enq->lbenq->items() : nullptr;
    if (queueActive && (!queue || queue->count() == 0))
        queueActive = false; // the flag outlived its queue; playlist order takes over

    if (!queueActive && n == 0)
        return; // nothing to play; the next tick finds the same and does nothing either

    const bool fromQueue = queueActive;
    if (!randomPlay && !queueActive) {
        // In order, wrapping after the last row; a currentSong left past the end by removed
        // rows starts over at row 0 too.
        const int next = currentSong + 1;
        currentSong = (next >= 0 && next < n) ? next : 0;
        lbPlaylist->setItemIndex(currentSong);
    } else if (!queueActive) {
        // Uniform over all n rows, the last one included.
        currentSong = int(QRandomGenerator::global()->bounded(n));
    } else {
        const QString title = queue->at(0);
        currentSong = findTitle(title);
        queue->removeAt(0);
        if (queue->count() == 0)
            queueActive = false;
    }

    showTotalTime(currentSong);
    playSong(currentSong);
    // Only the playlist's own rows count: a queued title is taken off the queue either way.
    if (songStream != 0)
        m_failedRows.clear();
    else if (!fromQueue)
        m_failedRows.insert(currentSong);
}

void TForm1::userTookOver()
{
    m_failedRows.clear();
}

void TForm1::CheckBox1Click()
{
    randomPlay = !randomPlay;
}
