// Transport: Play, Pause, Stop, Previous, Next, Open and playing the selected row.
// A failing step (a row that does not exist) throws and leaves the state reached before it.

#include "Main.h"

#include "ListBox.h"
#include "textlist.h"

void TForm1::playSelected()
{
    userTookOver();
    currentSong = lbPlaylist->itemIndex();
    showTotalTime(currentSong);
    playSong(lbPlaylist->itemIndex());
    stoppedByUser = false;
}

void TForm1::btnPlayClick()
{
    if (BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PAUSED) {
        userTookOver();
        BASS_ChannelPlay(songStream, false);
        stoppedByUser = false;
        return;
    }
    playSelected();
}

void TForm1::btnPauseClick()
{
    BASS_ChannelPause(songStream);
}

void TForm1::btnStopClick()
{
    userTookOver();
    BASS_ChannelStop(songStream);
    BASS_ChannelSetPosition(songStream, 0, BASS_POS_BYTE);
    stoppedByUser = true;
}

void TForm1::btnNextClick()
{
    userTookOver();
    // The wrap reads the selection, the step counts from currentSong.
    const int n = lbPlaylist->items().count();
    if (lbPlaylist->itemIndex() >= n - 1) {
        playSong(0);
        lbPlaylist->setItemIndex(0);
        currentSong = 0;
        return;
    }
    showTotalTime(currentSong + 1);
    currentSong = currentSong + 1;
    lbPlaylist->setItemIndex(currentSong);
    playSong(currentSong);
}

void TForm1::btnPreviousClick()
{
    userTookOver();
    const int n = lbPlaylist->items().count();
    if (lbPlaylist->itemIndex() < 1) {
        playSong(n - 1);
        lbPlaylist->setItemIndex(n - 1);
        currentSong = lbPlaylist->itemIndex();
        return;
    }
    showTotalTime(currentSong - 1);
    playSong(currentSong - 1);
    currentSong = currentSong - 1;
    lbPlaylist->setItemIndex(currentSong);
}

void TForm1::btnOpenClick()
{
    if (!dialogs().runFileDialog(this, OpenDLGSong))
        return;
    userTookOver();
    addSong(OpenDLGSong.fileName);
    lbPlaylist->setItemIndex(lbPlaylist->items().count() - 1);
    showTotalTime(lbPlaylist->itemIndex());
    playSong(lbPlaylist->itemIndex());
}

void TForm1::lbPlaylistDblClick()
{
    playSelected();
}
