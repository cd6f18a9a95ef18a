// Song start: the stream, the caption and titles, the position bar's range, the marker.

#include "Main.h"

#include "ListBox.h"
#include "PlaylistDelegate.h"
#include "ScrollBar.h"
#include "pathlist.h"
#include "textlist.h"

#include <QFile>
#include <QLabel>

#include <climits>

namespace {

PlaylistDelegate *delegateOf(ListBox *list)
{
    return static_cast<PlaylistDelegate *>(list->itemDelegate());
}

// Bytes per unit of the position bar for a song of `length` bytes: 1 while every byte position
// fits the bar's int range, otherwise the smallest multiple of 4 (whole sample frames) that
// makes the last position fit.
qint64 bytesPerUnit(std::uint64_t length)
{
    if (length == 0 || length == kAudioFailed64 || length - 1 <= std::uint64_t(INT_MAX))
        return 1;
    const std::uint64_t unit = (length - 1) / std::uint64_t(INT_MAX) + 1;
    return qint64((unit + 3) / 4 * 4);
}

} // namespace

void TForm1::playSong(int index)
{
    if (index >= 0 && songStream != 0) {
        BASS_StreamFree(songStream);
        songStream = 0;
    }
    lbPlaylist->viewport()->update();
    paintMarker(index); // a missing row stops the start here

    const QByteArray file = lbPathSong->fileToOpen(index);
    songStream = BASS_StreamCreateFile(false, file.constData(), 0, 0, 0);
    if (songStream == 0) {
        dialogs().showMessage(this, QStringLiteral("Eroare la deschiderea fisierului"));
        lbPlaylist->viewport()->update();
        return;
    }

    const QString title = lbPlaylist->items().at(index);
    // Qt reads "[*]" in a caption as the modified-marker; doubled, it shows as written.
    setWindowTitle(QStringLiteral("Tumblewick~") + QString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    setApplicationTitle(title);
    setWindowIconText(applicationTitle()); // the taskbar shows the title alone
    pnlDisplay->setText(title);
    twAudioSetStreamName(title.toUtf8().constData());

    const std::uint64_t length = BASS_ChannelGetLength(songStream, BASS_POS_BYTE);
    trackBarBytesPerUnit = bytesPerUnit(length);
    int maximum = 0;
    if (length != 0 && length != kAudioFailed64)
        maximum = int((length - 1) / std::uint64_t(trackBarBytesPerUnit));
    scbTrackBar->setRange(0, maximum);

    BASS_ChannelPlay(songStream, false);
    lbPlaylist->viewport()->update();
    noteSongStart(title, file);
    emit songStarted(title, QFile::decodeName(file));
}

void TForm1::paintMarker(int index)
{
    lbPlaylist->items().at(index);
    delegateOf(lbPlaylist)->repaintRow(index);
}

void TForm1::whatTimer()
{
    delegateOf(lbPlaylist)->refreshMarker();
}

void TForm1::showTotalTime(int index)
{
    pntotaltime->setText(formatTime(songSeconds(lbPathSong->fileToOpen(index))));
}

int songSeconds(const QString &path)
{
    return songSeconds(QFile::encodeName(path));
}

int songSeconds(const QByteArray &file)
{
    // What a temporary stream would tell, without making one; safe from any thread.
    return wholeSeconds(twAudioFileSeconds(file.constData()));
}

QString formatTime(int seconds)
{
    if (seconds < 0)
        return QStringLiteral("--:--");
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
