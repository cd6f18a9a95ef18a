// Transport: Play, Pause, Stop, Previous, Next, Open and playing the selected row.
// A failing step (a row that does not exist) throws and leaves the state reached before it.

#include "player.h"

#include "rules.h"

void Player::playSelected()
{
    userTookOver();
    currentSong = m_view->selectedRow();
    showTotalTime(currentSong);
    playSong(m_view->selectedRow());
    stoppedByUser = false;
}

void Player::play()
{
    if (BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PAUSED) {
        userTookOver();
        BASS_ChannelPlay(songStream, false);
        stoppedByUser = false;
        return;
    }
    playSelected();
}

void Player::pause()
{
    BASS_ChannelPause(songStream);
}

void Player::stop()
{
    userTookOver();
    BASS_ChannelStop(songStream);
    BASS_ChannelSetPosition(songStream, 0, BASS_POS_BYTE);
    stoppedByUser = true;
}

void Player::next()
{
    userTookOver();
    // The wrap reads the selection, the step counts from currentSong.
    const int n = m_playlist.count();
    if (m_view->selectedRow() >= n - 1) {
        playSong(0);
        m_view->selectRow(0);
        currentSong = 0;
        return;
    }
    showTotalTime(currentSong + 1);
    currentSong = currentSong + 1;
    m_view->selectRow(currentSong);
    playSong(currentSong);
}

void Player::previous()
{
    userTookOver();
    const int n = m_playlist.count();
    if (m_view->selectedRow() < 1) {
        playSong(n - 1);
        m_view->selectRow(n - 1);
        currentSong = m_view->selectedRow();
        return;
    }
    showTotalTime(currentSong - 1);
    playSong(currentSong - 1);
    currentSong = currentSong - 1;
    m_view->selectRow(currentSong);
}

void Player::openSong(const QString &path)
{
    userTookOver();
    m_playlist.appendRows({titleFromPath(path)}, {path});
    m_view->selectRow(m_playlist.count() - 1);
    showTotalTime(m_view->selectedRow());
    playSong(m_view->selectedRow());
}

void Player::toggleRandom()
{
    randomPlay = !randomPlay;
}
