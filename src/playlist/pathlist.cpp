#include "pathlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool nameExists(const QByteArray &name)
{
    std::error_code ec;
    return !name.isEmpty() && std::filesystem::exists(std::filesystem::path(name.toStdString()), ec);
}

} // namespace

PathList::PathList(QObject *parent) : TextList(parent), m_folders{QString()} {}

void PathList::appendSource(qsizetype rows, quint32 folder)
{
    m_codecs.resize(m_codecs.size() + rows);
    m_folderOf.insert(m_folderOf.size(), rows, folder);
}

void PathList::append(const QString &path)
{
    appendSource(1, 0);
    TextList::append(path);
}

void PathList::append(const QStringList &paths)
{
    appendSource(paths.size(), 0);
    TextList::append(paths);
}

void PathList::append(const QStringList &paths, const QList<EntryCodec> &codecs, const QString &folder)
{
    // Few distinct folders: one per playlist file opened.
    qsizetype id = m_folders.indexOf(folder);
    if (id < 0) {
        id = m_folders.size();
        m_folders.append(folder);
    }
    const qsizetype first = m_codecs.size();
    appendSource(paths.size(), quint32(id));
    std::copy_n(codecs.cbegin(), qMin(codecs.size(), paths.size()), m_codecs.begin() + first);
    TextList::append(paths);
}

void PathList::removeAt(int row)
{
    if (row < 0 || row >= count())
        return;
    m_codecs.removeAt(row);
    m_folderOf.removeAt(row);
    TextList::removeAt(row);
}

void PathList::clear()
{
    m_codecs = {};
    m_folderOf = {};
    m_folders = QStringList{QString()};
    TextList::clear();
}

QString PathList::folderOf(int row) const
{
    at(row); // the list index error for a row that does not exist
    return m_folders.at(m_folderOf.at(row));
}

QByteArray PathList::fileToOpen(int row) const
{
    const QString &written = at(row);
    return songFileBytes(written, m_codecs.at(row).cp1252Path, folderOf(row));
}

QString songFileToOpen(const QString &written, const QString &folder)
{
    // An absolute name is opened as written whether or not it exists: no need to look.
    if (written.isEmpty() || written.startsWith(QLatin1Char('/')) || QFileInfo::exists(written))
        return written;
    if (written.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString local = QUrl(written).toLocalFile();
        return local.isEmpty() ? written : local;
    }
    if (!folder.isEmpty() && QDir::isRelativePath(written)) {
        const QString inFolder = QDir(folder).filePath(written);
        if (QFileInfo::exists(inFolder))
            return inFolder;
        // Playlists made on Windows separate folders with backslashes.
        if (written.contains(QLatin1Char('\\'))) {
            const QString slashed =
                QDir(folder).filePath(QString(written).replace(QLatin1Char('\\'), QLatin1Char('/')));
            if (QFileInfo::exists(slashed))
                return slashed;
        }
    }
    return written;
}

QByteArray songFileBytes(const QString &written, bool cp1252, const QString &folder)
{
    if (cp1252) {
        const QByteArray bytes = encodePlaylistLine(written, true);
        if (nameExists(bytes))
            return bytes;
        if (!folder.isEmpty() && !bytes.startsWith('/')) {
            const QByteArray inFolder = QFile::encodeName(folder) + '/';
            if (nameExists(inFolder + bytes))
                return inFolder + bytes;
            if (bytes.contains('\\')) {
                const QByteArray slashed = inFolder + QByteArray(bytes).replace('\\', '/');
                if (nameExists(slashed))
                    return slashed;
            }
        }
    } else if (written.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QByteArray bytes = localFileBytes(QUrl(written));
        if (nameExists(bytes))
            return bytes;
    }
    return QFile::encodeName(songFileToOpen(written, folder));
}

QByteArray localFileBytes(const QUrl &url)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        bytes.prepend("//" + host.toUtf8());
    return bytes;
}
