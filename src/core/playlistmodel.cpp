#include "playlistmodel.h"

#include "rules.h"

PlaylistModel::PlaylistModel(QObject *parent) : TextList(parent), m_paths(this) {}

void PlaylistModel::appendRows(const QStringList &titles, const QStringList &paths)
{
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
    Q_ASSERT(titles.size() == paths.size() && paths.size() == codecs.size());
    m_paths.append(paths, codecs, folder);
    TextList::append(titles);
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
    return ::findTitle(texts(), text);
}
