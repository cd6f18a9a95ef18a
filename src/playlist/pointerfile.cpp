#include "pointerfile.h"

#include "m3u.h"
#include "textfile.h"

#include <QFileInfo>

QString pointerFilePath(const QString &exeDir)
{
    return exeDir + QStringLiteral("/Configure/defaultplaylist.con");
}

QString readPointerFile(const QString &pointerPath)
{
    const std::optional<QByteArray> bytes = readWholeFile(pointerPath);
    if (!bytes)
        return QString();
    // Decide the encoding on the first line alone: what follows it is ignored anyway.
    const qsizetype lf = bytes->indexOf('\n');
    const QByteArray head = lf < 0 ? *bytes : bytes->left(lf + 1);
    return splitPlaylistLines(decodePlaylistText(head)).value(0);
}

void writePointerFile(const QString &pointerPath, const QString &playlistPath)
{
    ensureFolder(QFileInfo(pointerPath).absolutePath());
    writeFileAtomically(pointerPath, playlistPath.toUtf8() + "\r\n");
}
