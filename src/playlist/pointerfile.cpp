/*
 * Stores a playlist file name as the first line of a small file and reads it back. Both directions
 * first check that the containing folder exists and is a folder, throwing IoError otherwise, and
 * both handle the name as raw bytes, so no decoding can alter it.
 */
#include "pointerfile.h"

#include "errors.h"
#include "logging.h"
#include "m3u.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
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
        qCWarning(lcPlaylist) << "no pointer file: its folder" << folder << "does not exist";
        throw IoError(QStringLiteral("Invalid file name: the folder %1 does not exist").arg(folder));
    case PathKind::Other:
        qCWarning(lcPlaylist) << "no pointer file:" << folder << "is not a folder";
        throw IoError(QStringLiteral("%1 is a file, not a folder").arg(folder));
    }
}

} // namespace

QString pointerFilePath(const QString &exeDir)
{
    return exeDir + QStringLiteral("/Configure/defaultplaylist.con");
}

QByteArray readPointerFile(const QString &pointerPath)
{
    requireFolder(pointerPath);
    const std::optional<QByteArray> bytes = readWholeFile(QFile::encodeName(pointerPath));
    if (!bytes)
        throw IoError(QStringLiteral("File not found"));
    // An empty file, or one starting with Ctrl-Z, has no lines, and value(0) then gives an empty
    // name instead of failing.
    return splitPlaylistLines(*bytes).value(0);
}

void writePointerFile(const QString &pointerPath, const QByteArray &playlistFile)
{
    requireFolder(pointerPath);
    writeFileAtomically(pointerPath, playlistFile + "\r\n");
}
