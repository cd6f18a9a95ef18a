// Song start as the window shows it: the caption and titles, the position bar's range, the
// marker. The player decides and opens; these show what it did.

#include "Main.h"

#include "Accessible.h"
#include "Guard.h"
#include "ListBox.h"
#include "PlaylistDelegate.h"
#include "ScrollBar.h"
#include "Windows.h"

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
    player->playSong(index);
}

void TForm1::showSong(const QString &title, std::uint64_t length)
{
    // Qt reads "[*]" in a caption as the modified-marker; doubled, it shows as written.
    setWindowTitle(QStringLiteral("Tumblewick~") + QString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    setApplicationTitle(title);
    setWindowIconText(applicationTitle()); // the taskbar shows the title alone
    pnlDisplay->setText(title);

    trackBarBytesPerUnit = bytesPerUnit(length);
    int maximum = 0;
    if (length != 0 && length != kAudioFailed64)
        maximum = int((length - 1) / std::uint64_t(trackBarBytesPerUnit));
    scbTrackBar->setRange(0, maximum);
}

void TForm1::paintMarker(int index)
{
    lbPlaylist->items().at(index);
    delegateOf(lbPlaylist)->repaintRow(index);
}

void TForm1::repaintRows()
{
    lbPlaylist->viewport()->update();
}

void TForm1::whatTimer()
{
    delegateOf(lbPlaylist)->refreshMarker();
}

void TForm1::showTotalTime(int index)
{
    player->showTotalTime(index);
}

void TForm1::showTotalText(const QString &text)
{
    pntotaltime->setText(text);
}

int TForm1::selectedRow() const
{
    return lbPlaylist->itemIndex();
}

void TForm1::selectRow(int row)
{
    lbPlaylist->setItemIndex(row);
}

bool TForm1::boxOpen() const
{
    return modalBoxOpen();
}

void TForm1::showMessage(const QString &text)
{
    dialogs().showMessage(this, text);
}

