/*
 * Keeps two parallel lists in step, the inherited titles and m_paths, so that one row number
 * serves both. Additions end in one of the two appendRows overloads, and every change touches the
 * paths before the titles.
 */
#include "playlistmodel.h"

#include "m3u.h"
#include "rules.h"

PlaylistModel::PlaylistModel(QObject *parent) : TextList(parent), m_paths(this) {}

void PlaylistModel::appendRows(const QStringList &titles, const QStringList &paths)
{
    // Surplus paths are cut and missing ones padded: three titles with one path store that path
    // and two empty ones, so later rows stay aligned.
    QStringList rowPaths = paths.mid(0, titles.size());
    while (rowPaths.size() < titles.size())
        rowPaths.append(QString());
    // The paths first: whoever hears of the new titles finds their paths there.
    m_paths.append(rowPaths);
    TextList::append(titles);
}

void PlaylistModel::appendRows(const QStringList &titles, const QStringList &paths,
                               const QList<EntryCodec> &codecs, const QByteArray &folder)
{
    // Q_ASSERT vanishes in release builds, so callers must themselves pass lists of equal length.
    Q_ASSERT(titles.size() == paths.size() && paths.size() == codecs.size());
    m_paths.append(paths, codecs, folder);
    TextList::append(titles);
}

void PlaylistModel::appendEntries(const QList<M3uEntry> &entries, const QByteArray &folder)
{
    QStringList titles;
    QStringList paths;
    QList<EntryCodec> codecs;
    titles.reserve(entries.size());
    paths.reserve(entries.size());
    codecs.reserve(entries.size());
    for (const M3uEntry &entry : entries) {
        titles.append(entry.title);
        paths.append(entry.path);
        codecs.append(entry.codec);
    }
    appendRows(titles, paths, codecs, folder);
}

void PlaylistModel::appendSongFiles(const QByteArrayList &files)
{
    QStringList paths;
    QStringList titles;
    QList<EntryCodec> codecs;
    paths.reserve(files.size());
    titles.reserve(files.size());
    codecs.reserve(files.size());
    for (const QByteArray &file : files) {
        // Declared inside the loop so that one name's encoding never carries over to the next; a
        // batch may mix encodings.
        bool cp1252 = false;
        paths.append(decodePlaylistLine(file, &cp1252));
        titles.append(titleFromPath(paths.last()));
        codecs.append({cp1252, cp1252});
    }
    appendRows(titles, paths, codecs, QByteArray());
}

void PlaylistModel::append(const QString &title)
{
    appendRows({title}, {});
}

void PlaylistModel::append(const QStringList &titles)
{
    appendRows(titles, {});
}

void PlaylistModel::removeAt(int row)
{
    // Paths go first here too, so whoever hears of the removal finds both lists already without
    // the row.
    m_paths.removeAt(row);
    TextList::removeAt(row);
}

void PlaylistModel::clear()
{
    m_paths.clear();
    TextList::clear();
}

int PlaylistModel::findTitle(const QString &text) const
{
    // Without the leading :: the name would resolve to this one-argument member.
    return ::findTitle(texts(), text);
}
