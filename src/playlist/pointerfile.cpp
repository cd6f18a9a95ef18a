#include "pointerfile.h"

#include "errors.h"
#include "m3u.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folder is the user's or the installer's to make: its absence is reported, never mended.
void requireFolder(const QString &pointerPath)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(pointerPath).path());
    switch (pathKind(QFileInfo(pointerPath).path())) {
    case PathKind::Folder:
        return;
    case PathKind::Missing:
        throw IoError(QStringLiteral("Invalid file name: the folder %1 does not exist").arg(folder));
    case PathKind::Other:
        throw IoError(QStringLiteral("%1 is a file, not a folder").arg(folder));
    }
}

} // namespace

QString pointerFilePath(const QString &exeDir)
{
    return exeDir + QStringLiteral("/Configure/defaultplaylist.con");
}

QString readPointerFile(const QString &pointerPath)
{
    requireFolder(pointerPath);
    const std::optional<QByteArray> bytes = readWholeFile(pointerPath);
    if (!bytes)
        throw IoError(QStringLiteral("File not found"));
    return decodePlaylistLine(splitPlaylistLines(*bytes).value(0));
}

void writePointerFile(const QString &pointerPath, const QString &playlistPath)
{
    requireFolder(pointerPath);
    writeFileAtomically(pointerPath, playlistPath.toUtf8() + "\r\n");
}
