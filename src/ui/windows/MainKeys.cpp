// Keys of the playlist. Each code is tested in turn; modifiers are never looked at, so
// Shift+Delete acts as Delete, and every auto-repeat acts again.

#include "Main.h"

#include "Enqueed.h"
#include "Jumpform.h"
#include "ListBox.h"
#include "Windows.h"
#include "textlist.h"

void TForm1::lbPlaylistKeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Delete)
        removeSong();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        playSelected();
    if (key == Qt::Key_J)
        Jump->open();
    if (key == Qt::Key_V)
        Enq->open();
    if (key == Qt::Key_Q) {
        // With no selected row this throws before anything is queued.
        player->queue().append(lbPlaylist->selectedText());
    }
}
