// Files and folders dropped from a file manager onto the playlist.

#include "Main.h"

#include "Guard.h"
#include "ListBox.h"

#include "m3u.h"
#include "pathlist.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool isSong(QByteArrayView name)
{
    // The song dialogs' "*mp3": any name that ends in mp3, in any letter case.
    return name.size() >= 3 && name.last(3).compare("mp3", Qt::CaseInsensitive) == 0;
}

bool isPlaylist(QByteArrayView name)
{
    return name.size() >= 4 && name.last(4).compare(".m3u", Qt::CaseInsensitive) == 0;
}

// A folder's own songs, not hidden, by name as the folder listing of the song dialogs sorts them.
QByteArrayList songsIn(const QByteArray &folder)
{
    std::vector<std::pair<QString, QByteArray>> found;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.toStdString()), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        std::error_code typeError;
        if (name.empty() || name.front() == '.' || !it->is_regular_file(typeError))
            continue;
        const QByteArray bytes = QByteArray::fromStdString(name);
        if (isSong(bytes))
            found.emplace_back(decodePlaylistLine(bytes), bytes);
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArrayList files;
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    for (const auto &f : found)
        files.append(prefix + f.second);
    return files;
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
    // rows keep the order of the drop. Names are kept as the system's bytes: Qt's decoding of
    // a name that is not UTF-8 would lose them.
    QByteArrayList songs;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QByteArray file = localFileBytes(url);
        std::error_code ec;
        if (fs::is_directory(fs::path(file.toStdString()), ec)) {
            songs.append(songsIn(file));
        } else if (isSong(file)) {
            songs.append(file);
        } else if (isPlaylist(file)) {
            appendSongFiles(songs);
            songs.clear();
            loadPlaylist(file); // an I/O failure ends the drop here, as it ends an open
        }
    }
    appendSongFiles(songs);
}
