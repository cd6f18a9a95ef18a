/*
 * Keeps path rows together with the folder and encodings they were read with, so that a relative
 * row can still be found on disk or saved into a playlist elsewhere. Adding and removing rows must
 * keep the text, codec and folder index lists equally long. Opening turns a row back into bytes
 * and tries names on disk, while saving rewrites relative rows for the target folder. Folder index
 * 0 is the empty name: such rows have no source folder and are saved unchanged.
 */
#include "pathlist.h"

#include "textfile.h"

#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool isUriLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf("://");
    return colon > 0 && std::all_of(line.begin(), line.begin() + colon, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Names another player wrote for its system: "D:\x.mp3", "\\server\x.mp3", "\x.mp3".
bool isRootedElsewhere(QByteArrayView line)
{
    return line.startsWith('\\')
        || (line.size() >= 2 && line.at(1) == ':' && ((line.at(0) | 0x20) >= 'a' && (line.at(0) | 0x20) <= 'z'));
}

bool sameFolder(const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return true;
    std::error_code ec;
    // When the folders cannot be compared, ec takes the error and the result is false, so they
    // count as different.
    return std::filesystem::equivalent(a.toStdString(), b.toStdString(), ec);
}

} // namespace

PathList::PathList(QObject *parent) : TextList(parent), m_folders{QByteArray()} {}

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

void PathList::append(const QStringList &paths, const QList<EntryCodec> &codecs, const QByteArray &folder)
{
    // Few distinct folders: one per playlist file opened.
    qsizetype id = m_folders.indexOf(folder);
    if (id < 0) {
        id = m_folders.size();
        m_folders.append(folder);
    }
    const qsizetype first = m_codecs.size();
    appendSource(paths.size(), quint32(id));
    // Rows beyond the end of codecs keep the default UTF-8 from appendSource.
    std::copy_n(codecs.cbegin(), qMin(codecs.size(), paths.size()), m_codecs.begin() + first);
    TextList::append(paths);
}

void PathList::removeAt(int row)
{
    if (row < 0 || row >= count())
        return;
    // m_folders keeps its entry even when its last row goes, since removing one would shift the
    // indexes other rows hold.
    m_codecs.removeAt(row);
    m_folderOf.removeAt(row);
    TextList::removeAt(row);
}

void PathList::clear()
{
    m_codecs = {};
    m_folderOf = {};
    m_folders = QByteArrayList{QByteArray()};
    TextList::clear();
}

QByteArray PathList::folderOf(int row) const
{
    at(row); // the list index error for a row that does not exist
    return m_folders.at(m_folderOf.at(row));
}

QByteArray PathList::fileToOpen(int row) const
{
    const QString &written = at(row);
    return songFileBytes(written, m_codecs.at(row).cp1252Path, folderOf(row));
}

PathList::Saved PathList::savedAs(const QByteArray &file) const
{
    const QByteArray folder = absoluteFolderOf(file);
    // Decided once per folder read from: a save of many rows from one place costs nothing.
    QList<bool> moved(m_folders.size(), false);
    for (qsizetype id = 1; id < m_folders.size(); ++id)
        moved[id] = !sameFolder(m_folders.at(id), folder);
    Saved saved{texts(), m_codecs};
    if (!moved.contains(true))
        return saved;
    for (qsizetype row = 0; row < saved.paths.size(); ++row) {
        const quint32 id = m_folderOf.at(row);
        if (!moved.at(id))
            continue;
        EntryCodec &codec = saved.codecs[row];
        const QByteArray before = encodePlaylistLine(saved.paths.at(row), codec.cp1252Path);
        const QByteArray after = rowInFolder(before, m_folders.at(id), folder);
        // The joined line may need another encoding than the row had: a UTF-8 row behind a folder
        // name with a lone 0xE9 byte reads as Windows-1252, so the codec is decided again.
        if (after != before)
            saved.paths[row] = decodePlaylistLine(after, &codec.cp1252Path);
    }
    return saved;
}

QByteArray songFileBytes(const QString &written, bool cp1252, const QByteArray &folder)
{
    // A name that exists relative to the working directory wins over the same name in the
    // playlist's folder.
    const QByteArray bytes = encodePlaylistLine(written, cp1252);
    // An absolute name is opened as written whether or not it exists: no need to look.
    if (bytes.isEmpty() || bytes.startsWith('/') || nameExists(bytes))
        return bytes;
    if (written.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QByteArray local = localFileBytes(QUrl(written));
        return local.isEmpty() ? bytes : local;
    }
    if (!folder.isEmpty()) {
        const QByteArray inFolder = folder + '/';
        if (nameExists(inFolder + bytes))
            return inFolder + bytes;
        // Playlists made on Windows separate folders with backslashes.
        if (bytes.contains('\\')) {
            const QByteArray slashed = inFolder + QByteArray(bytes).replace('\\', '/');
            if (nameExists(slashed))
                return slashed;
        }
    }
    return bytes;
}

QByteArray localFileBytes(const QUrl &url)
{
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing and "%E9" comes out as the
    // single byte 0xE9.
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        bytes.prepend("//" + host.toUtf8());
    return bytes;
}

QByteArray rowInFolder(const QByteArray &row, const QByteArray &from, const QByteArray &to)
{
    if (row.isEmpty() || row.startsWith('/') || isRootedElsewhere(row) || isUriLine(row) || from.isEmpty()
        || sameFolder(from, to))
        return row;
    // The file the row names from its own folder, as opening it finds it.
    QByteArray file = from + '/' + row;
    if (row.contains('\\') && !nameExists(file)) {
        const QByteArray slashed = from + '/' + QByteArray(row).replace('\\', '/');
        if (nameExists(slashed))
            file = slashed;
    }
    // From "/m/a" the row "../b/x.mp3" becomes "/m/b/x.mp3"; it is saved as "b/x.mp3" for "/m" but
    // stays absolute for "/m/c".
    file = QByteArray::fromStdString(std::filesystem::path(file.toStdString()).lexically_normal().native());
    // The closing slash keeps "/music2/x" from passing as below "/music"; the size test keeps a
    // row naming the folder itself from becoming an empty line.
    const QByteArray below = to.endsWith('/') ? to : to + '/';
    if (file.startsWith(below) && file.size() > below.size())
        return file.mid(below.size());
    return file;
}
