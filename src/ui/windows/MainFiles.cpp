// Playlist files and the default playlist named by the pointer file beside the executable.

#include "Main.h"

#include "ListBox.h"
#include "SongLengths.h"
#include "m3u.h"
#include "pathlist.h"
#include "pointerfile.h"
#include "textlist.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString pointerFile()
{
    return pointerFilePath(QCoreApplication::applicationDirPath());
}

} // namespace

void TForm1::writePlaylist(const QString &path)
{
    BusyCursor busy;
    // Every length first, on all cores; then the file in row order.
    const QList<int> lengths = songSecondsOfRows(
        lbPathSong->count(), [this](qsizetype row) { return lbPathSong->fileToOpen(int(row)); }, busy);
    const auto seconds = [&lengths](qsizetype row) { return lengths.at(row); };
    // Rows read relative to a playlist in another folder are written to name the same songs from
    // this one; written beside the playlist they came from, every row stays as it was read.
    const PathList::Saved rows = lbPathSong->savedAs(QFile::encodeName(path));
    // Written whole to a temporary file and renamed over the old one, so a failure keeps it.
    writeFileAtomically(path, formatM3u(lbPlaylist->items().texts(), rows.paths, rows.codecs, seconds));
}

void TForm1::loadPlaylist(const QString &path)
{
    loadPlaylist(QFile::encodeName(path));
}

void TForm1::loadPlaylist(const QByteArray &file)
{
    player->loadPlaylist(file);
}

void TForm1::btnPLSaveClick()
{
    if (dialogs().runFileDialog(this, SavePlaylist))
        writePlaylist(SavePlaylist.fileName);
}

void TForm1::btnPLOpenClick()
{
    if (!dialogs().runFileDialog(this, OpenDLGPlaylist))
        return;
    // From here on the name is the system's bytes, as a drop or the pointer file gives it.
    const QByteArray file = QFile::encodeName(OpenDLGPlaylist.fileName);
    loadPlaylist(file); // an I/O failure ends the click here: no question follows
    offerDefaultPlaylist(file);
}

void TForm1::loadDefaultPlaylist()
{
    const QByteArray playlist = readPointerFile(pointerFile());
    if (playlist.isEmpty())
        return; // an empty first line: no default playlist
    loadPlaylist(playlist);
}

void TForm1::offerDefaultPlaylist(const QByteArray &file)
{
    if (!dialogs().askYesNo(this, QStringLiteral("Doriti sa-l salvati ca default playlist?"),
                             QStringLiteral("Playlist Default")))
        return;
    writePointerFile(pointerFile(), file);
}
