#include "OpenWith.h"

#include "Main.h"
#include "Mpris.h"
#include "errors.h"
#include "logging.h"
#include "regularfile.h"

#include "ListBox.h"
#include "textlist.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <unistd.h>

#include <cerrno>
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

QByteArray absoluteFileName(const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    QByteArray folder = QFile::encodeName(QDir::currentPath());
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + name;
}

QString fileUrl(const QByteArray &absoluteName)
{
    return QStringLiteral("file://") + QString::fromLatin1(absoluteName.toPercentEncoding("/"));
}

QStringList openedMimeTypes()
{
    return {QStringLiteral("audio/mpeg"),     QStringLiteral("audio/mp3"),       QStringLiteral("audio/x-mp3"),
            QStringLiteral("audio/x-mpeg"),   QStringLiteral("audio/x-mpg"),     QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("audio/mpegurl"),  QStringLiteral("audio/x-m3u"),     QStringLiteral("audio/m3u"),
            QStringLiteral("application/m3u"), QStringLiteral("application/x-mpegurl"),
            QStringLiteral("audio/x-mp3-playlist")};
}

QByteArrayList handOffFiles(QDBusConnection bus, const QByteArrayList &files)
{
    if (!bus.isConnected()) {
        qCInfo(lcDesktop, "no session bus to hand files over on: %s", qPrintable(bus.lastError().message()));
        return files;
    }
    QDBusConnectionInterface *names = bus.interface();
    if (!names || !names->isServiceRegistered(Mpris::kServiceName).value())
        return files; // no player of ours runs: this one opens them
    for (qsizetype i = 0; i < files.size(); ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(Mpris::kServiceName, Mpris::kObjectPath,
                                                           Mpris::kPlayerInterface, QStringLiteral("OpenUri"));
        call << fileUrl(files.at(i));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCInfo(lcDesktop, "OpenUri of %s to the running player failed: %s: %s",
                   qPrintable(fileUrl(files.at(i))), qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
            return files.mid(i);
        }
    }
    return {};
}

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
