// Transport: the buttons' and the list's handlers give the player's commands.
// A failing step (a row that does not exist) throws and leaves the state reached before it.

#include "Main.h"

void TForm1::playSelected()
{
    player->playSelected();
}

void TForm1::btnPlayClick()
{
    player->play();
}

void TForm1::btnPauseClick()
{
    player->pause();
}

void TForm1::btnStopClick()
{
    player->stop();
}

void TForm1::btnNextClick()
{
    player->next();
}

void TForm1::btnPreviousClick()
{
    player->previous();
}

void TForm1::btnOpenClick()
{
    if (!dialogs().runFileDialog(this, OpenDLGSong))
        return;
    player->openSong(OpenDLGSong.fileName);
}

void TForm1::lbPlaylistDblClick()
{
    playSelected();
}
