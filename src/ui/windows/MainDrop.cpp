// Files and folders dropped from a file manager onto the playlist.

#include "Main.h"

#include "Guard.h"
#include "ListBox.h"

#include "pathlist.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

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
    // Names are kept as the system's bytes: Qt's decoding of a name that is not UTF-8 would
    // lose them.
    QByteArrayList files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.append(localFileBytes(url));
    }
    player->appendDropped(files);
}
