// Auto-advance: when a song has ended by itself, wait the delay, then start the next one
// (the queue first, then a random row, then playlist order).
//
// The wait does not freeze the windows, yet the user's input during it is handled as if it had
// waited for the next song: the window hands the first command it gets to endWaitForInput, the
// next song starts, and only then does that command act.

#include "player.h"
#include "player_testing.h"

#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

int secondMs = 1000;

bool streamStopped()
{
    return BASS_ChannelIsActive(songStream) == BASS_ACTIVE_STOPPED;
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

void twSetAdvanceSecondMs(int ms)
{
    secondMs = ms;
}

void Player::tick()
{
    if (stoppedByUser || !streamStopped())
        return;
    // A box opened by an earlier tick waits for the user; starting more would stack boxes.
    if (m_view->boxOpen())
        return;
    if (waiting())
        return;
    // Once every row has failed to start, going on would only show the same message at every
    // tick; a command of the user (Play, Next, ...) or a new row lets the advance try again.
    if (allRowsFailed(m_failedRows, m_playlist.count()))
        return;

    const int delaySeconds = m_delay;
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
    int left = delaySeconds * secondMs;
    if (waitLeftMs(left))
        armWait(left);
    else
        m_advanceDelay->start(left); // nothing better to go by than this machine's clock
    m_view->waitBegins();
}

bool Player::waiting() const
{
    return m_advanceDelay && m_advanceDelay->isActive();
}

void Player::armWait(int ms)
{
    // A device's clock may run apart from this machine's (by 1 % for a software device): the
    // timer aims a little early and asks the device's clock again.
    m_advanceDelay->start(ms > 40 ? ms - ms / 8 : ms);
}

bool Player::waitLeftMs(int &ms) const
{
    // The delay is silence the user hears: it counts from the moment the song that ended by
    // itself falls silent, which comes a buffer or two after the news of its end.
    double seconds = 0;
    if (!twAudioSecondsToFollow(songStream, &seconds))
        return false;
    ms = int(std::max(0L, std::lround(double(m_waitSeconds) * secondMs + seconds * 1000)));
    return true;
}

void Player::endWaitForInput()
{
    if (waiting())
        endWait(); // the input itself is delivered afterwards, to the new song's state
}

void Player::endWait()
{
    m_advanceDelay->stop();
    m_view->runStep([this] { advanceAfterDelay(); });
}

void Player::advanceAfterDelay()
{
    // A box still open lets a later tick try again.
    if (stoppedByUser || !streamStopped() || m_view->boxOpen())
        return;
    advance();
}

void Player::advance()
{
    const int n = m_playlist.count();
    if (!queueActive() && n == 0)
        return; // nothing to play; the next tick finds the same and does nothing either

    const bool fromQueue = queueActive();
    if (!randomPlay && !fromQueue) {
        // In order, wrapping after the last row; a currentSong left past the end by removed
        // rows starts over at row 0 too.
        const int next = currentSong + 1;
        currentSong = (next >= 0 && next < n) ? next : 0;
        m_view->selectRow(currentSong);
    } else if (!fromQueue) {
        // Uniform over all n rows, the last one included.
        currentSong = int(QRandomGenerator::global()->bounded(n));
    } else {
        currentSong = m_playlist.findTitle(m_queue.takeFirst());
    }

    showTotalTime(currentSong);
    playSong(currentSong);
    // Only the playlist's own rows count: a queued title is taken off the queue either way.
    if (songStream != 0)
        m_failedRows.clear();
    else if (!fromQueue)
        m_failedRows.insert(currentSong);
}
