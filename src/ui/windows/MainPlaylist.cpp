// The playlist's editing commands: rows of the player's playlist, shown in lbPlaylist.

#include "Main.h"

#include "FreedMemory.h"
#include "ListBox.h"
#include "pathlist.h"
#include "rules.h"
#include "textlist.h"

void TForm1::addSong(const QString &path)
{
    player->playlist().appendRows({titleFromPath(path)}, {path});
    // The new row, the last one, is selected only when nothing was; an existing selection stays
    // where it is.
    if (lbPlaylist->itemIndex() == -1)
        lbPlaylist->setItemIndex(lbPlaylist->items().count() - 1);
}

void TForm1::addSongs()
{
    appendSongs(OpendlgSong1.files);
}

void TForm1::appendSongs(const QStringList &paths)
{
    // One batch: thousands of files arrive in a single model insertion.
    QStringList titles;
    titles.reserve(paths.size());
    for (const QString &path : paths)
        titles.append(titleFromPath(path));
    player->playlist().appendRows(titles, paths);
}

void TForm1::appendSongFiles(const QByteArrayList &files)
{
    // The names go on as bytes, so one that is not UTF-8 reaches the playlist unchanged.
    player->playlist().appendSongFiles(files);
}

void TForm1::removeSong()
{
    // Read before the removal, which needs it, as does the choice of the next selection; the count
    // passed there is the one after the removal.
    const int row = lbPlaylist->itemIndex();
    player->playlist().removeAt(row);
    lbPlaylist->setItemIndex(selectionAfterRemove(row, lbPlaylist->items().count()));
    // Holding Delete comes here once per key repeat, so the hand-back waits for a pause.
    returnFreedMemorySoon(this);
}

int TForm1::findTitle(const QString &text) const
{
    return player->playlist().findTitle(text);
}

void TForm1::btnAddClick()
{
    if (dialogs().runFileDialog(this, OpendlgSong1))
        addSongs();
}

void TForm1::btnRemoveClick()
{
    removeSong();
}

void TForm1::Button1Click()
{
    player->playlist().clear();
    returnFreedMemory();
}
