// The player's commands and state as the desktop's services see them (PlayerControl.h). Each
// command is its control's own handler, run as a click or a release of the control runs it.

#include "Main.h"

#include "Guard.h"
#include "ListBox.h"
#include "ScrollBar.h"
#include "textlist.h"

#include <QApplication>
#include <QCheckBox>

#include <cmath>

namespace {

qint64 toMicroseconds(double seconds)
{
    return seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0;
}

PlayerState::Status statusOf(AudioHandle stream)
{
    switch (BASS_ChannelIsActive(stream)) {
    case BASS_ACTIVE_PLAYING:
    case BASS_ACTIVE_STALLED:
        return PlayerState::Status::Playing;
    case BASS_ACTIVE_PAUSED:
        return PlayerState::Status::Paused;
    default:
        return PlayerState::Status::Stopped;
    }
}

} // namespace

void TForm1::handle(const std::function<void()> &handler)
{
    guarded(this, handler);
    if (!m_inTick)
        wakeTimers(); // a command may have changed what a sleeping timer shows
    checkState();
}

void TForm1::checkState()
{
    PlayerState now = playerState();
    if (now == m_toldState)
        return;
    m_toldState = std::move(now);
    wakeTimers(); // a song, the rows or a seek changed, whoever changed them
    emit stateChanged();
}

QMetaObject::Connection TForm1::onStateChanged(QObject *context, std::function<void()> notify)
{
    return connect(this, &TForm1::stateChanged, context, std::move(notify));
}

PlayerState TForm1::playerState() const
{
    PlayerState state;
    state.status = statusOf(songStream);
    state.volume = sbcVolume->value();
    state.delay = sbdelay->value();
    state.random = randomPlay; // the player's flag, which the box shows
    state.rows = lbPlaylist->items().count();
    const StartedSong &started = player->started();
    if (songStream != 0 && songStream == started.stream) {
        state.song = started.number;
        state.title = started.title;
        state.file = started.file;
        state.lengthUs = started.lengthUs;
    }
    state.seeks = m_seeks;
    return state;
}

qint64 TForm1::positionUs() const
{
    const std::uint64_t bytes = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    if (bytes == kAudioFailed64)
        return 0;
    return toMicroseconds(BASS_ChannelBytes2Seconds(songStream, bytes));
}

bool TForm1::takesCommands() const
{
    return isEnabled() && !QApplication::activeModalWidget() && !modalBoxOpen();
}

void TForm1::raiseWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::play()
{
    handle([this] { btnPlayClick(); });
}

void TForm1::pause()
{
    handle([this] { btnPauseClick(); });
}

void TForm1::stop()
{
    handle([this] { btnStopClick(); });
}

void TForm1::next()
{
    handle([this] { btnNextClick(); });
}

void TForm1::previous()
{
    handle([this] { btnPreviousClick(); });
}

void TForm1::playFromDesktop()
{
    handle([this] {
        const int rows = lbPlaylist->items().count();
        const bool paused = BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PAUSED;
        if (rows == 0 && !paused)
            return; // nothing to start: the button would only show the index error
        if (songStream == 0 && lbPlaylist->itemIndex() < 0) {
            // currentSong is not kept in range; a row it no longer names starts the list over.
            lbPlaylist->setItemIndex(currentSong >= 0 && currentSong < rows ? currentSong : 0);
        }
        btnPlayClick();
    });
}

void TForm1::seekTo(qint64 positionUs)
{
    handle([this, positionUs] {
        // A byte's duration is exact (one over a whole number of bytes a second: rate, channels
        // and 16-bit samples), so its inverse, rounded, is the stream's byte rate.
        const double byteSeconds = BASS_ChannelBytes2Seconds(songStream, 1);
        if (!(byteSeconds > 0))
            return;
        const double bytesPerSecond = std::round(1.0 / byteSeconds);
        const double bytes = double(positionUs) / 1e6 * bytesPerSecond;
        const double unit = double(qMax<qint64>(1, trackBarBytesPerUnit));
        const double value = qBound(double(scbTrackBar->minimum()), std::floor(bytes / unit),
                                    double(scbTrackBar->maximum()));
        // As if the user had left the position bar there: the bar moves, its release seeks.
        scbTrackBar->setValue(int(value));
        scbTrackBarScroll(ScrollBar::EndScroll, int(value));
    });
}

void TForm1::setVolume(int level)
{
    handle([this, level] {
        sbcVolume->setValue(level); // the bar holds it to its range
        sbcVolumeScroll(ScrollBar::EndScroll, sbcVolume->value());
    });
}

void TForm1::setDelay(int seconds)
{
    handle([this, seconds] {
        sbdelay->setValue(seconds);
        sbdelayScroll(ScrollBar::EndScroll, sbdelay->value());
    });
}

void TForm1::setRandom(bool on)
{
    handle([this, on] {
        if (randomPlay == on)
            return;
        // The box shows it first, then its handler keeps the random flag in step, as a click does.
        CheckBox1->setChecked(on);
        CheckBox1Click();
    });
}
