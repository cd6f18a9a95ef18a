// Files and folders dropped from a file manager onto the playlist.

#include "Main.h"

#include "Guard.h"
#include "ListBox.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

bool isSong(const QString &name)
{
    // The song dialogs' "*mp3": any name that ends in mp3, in any letter case.
    return name.endsWith(QLatin1String("mp3"), Qt::CaseInsensitive);
}

bool isPlaylist(const QString &name)
{
    return name.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive);
}

bool hasLocalFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

// The playlist's viewport receives the drag; the list itself keeps its own (no) drag handling.
class DropTarget : public QObject {
public:
    DropTarget(TForm1 *form, QWidget *viewport) : QObject(viewport), m_form(form)
    {
        viewport->setAcceptDrops(true);
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (hasLocalFile(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!hasLocalFile(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            const QList<QUrl> urls = drop->mimeData()->urls();
            guarded(m_form, [&] { m_form->lbPlaylistDragDrop(urls); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    TForm1 *m_form;
};

} // namespace

void TForm1::setUpDropTarget()
{
    new DropTarget(this, lbPlaylist->viewport());
}

void TForm1::lbPlaylistDragDrop(const QList<QUrl> &urls)
{
    // Songs gather into one batch; a playlist file goes in at its place in the order, so the
    // rows keep the order of the drop.
    QStringList songs;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            // Its own songs only, by name; subfolders are not entered.
            const QDir dir(path);
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                if (isSong(name))
                    songs.append(dir.filePath(name));
        } else if (isSong(path)) {
            songs.append(path);
        } else if (isPlaylist(path)) {
            appendSongs(songs);
            songs.clear();
            loadPlaylist(path); // an I/O failure ends the drop here, as it ends an open
        }
    }
    appendSongs(songs);
}
