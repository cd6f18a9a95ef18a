// Files given from outside ("Open with", the command line): appended as drops of each, the
// first one started.

#include "Main.h"

#include "OpenWith.h"
#include "errors.h"
#include "regularfile.h"

#include "ListBox.h"
#include "textlist.h"

#include <QUrl>

#include <unistd.h>

#include <system_error>

namespace {

QString words(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message());
}

// Throws IoError, as a playlist's read does, for a file that cannot be read. A folder passes:
// its songs are appended as a dropped folder's are.
void checkReadable(const QByteArray &file)
{
    // A NUL would end the name early at the system's door and name another file.
    if (file.isEmpty() || file.contains('\0'))
        throw IoError(QStringLiteral("File not found"));
    const OpenedFile opened = openRegularFile(file.constData());
    switch (opened.kind) {
    case FileKind::Missing:
        throw IoError(QStringLiteral("File not found"));
    case FileKind::Folder:
        return;
    case FileKind::Special:
        throw IoError(QStringLiteral("Not a regular file")); // a FIFO or device could block the read
    case FileKind::Failed:
        throw IoError(words(std::error_code(opened.error, std::generic_category())));
    case FileKind::Regular:
        ::close(opened.fd);
        return;
    }
}

} // namespace

bool TForm1::openFiles(const QByteArrayList &files, bool play)
{
    int first = -1;
    for (const QByteArray &file : files) {
        const int before = lbPlaylist->items().count();
        // One file at a time, each in its own guard: a file that cannot be read shows its box
        // and the next one goes on. Appended as a drop of that one file.
        handle([&] {
            const QByteArray name = absoluteFileName(file);
            checkReadable(name);
            lbPlaylistDragDrop({QUrl(fileUrl(name))});
        });
        if (first < 0 && lbPlaylist->items().count() > before)
            first = before;
    }
    if (first >= 0 && play) {
        handle([&] {
            lbPlaylist->setItemIndex(first);
            playSelected();
        });
    }
    return first >= 0;
}
