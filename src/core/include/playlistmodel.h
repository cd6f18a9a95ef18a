#pragma once
// The playlist: one model of rows, each a title (the text the lists show), its path as written,
// and what the path was read from (the playlist file's folder and the line's encoding). Every
// change goes through this model, so a row's title and path can never part.
//
// Window thread only (fileToOpen excepted); nothing here blocks but fileToOpen's look-ups.

#include "pathlist.h"
#include "textlist.h"

class PlaylistModel : public TextList {
    Q_OBJECT
public:
    explicit PlaylistModel(QObject *parent = nullptr);

    // Rows added any other way than from a playlist file: no folder, UTF-8; paths[i] belongs to
    // titles[i], and a title without a path gets an empty one, which opens nothing.
    void appendRows(const QStringList &titles, const QStringList &paths);
    // Rows read from the playlist file in folder; codecs parallel to paths.
    void appendRows(const QStringList &titles, const QStringList &paths, const QList<EntryCodec> &codecs,
                    const QByteArray &folder);

    // Songs named as this system's bytes, titled by their file names, read as a playlist's
    // lines are: a name that is not UTF-8 keeps its bytes, saves back as them and opens by them.
    void appendSongFiles(const QByteArrayList &files);

    // The entries of a playlist file read from folder, in one insertion.
    void appendEntries(const QList<M3uEntry> &entries, const QByteArray &folder);

    // A title alone is a row with an empty path.
    void append(const QString &title) override;
    void append(const QStringList &titles) override;
    void removeAt(int row) override;
    void clear() override;

    // Each row's path and its source, row for row with the titles.
    const PathList &paths() const { return m_paths; }
    // The file to open for row, as this system's bytes. Throws ListIndexError. Any thread while
    // the rows do not change (PathList::fileToOpen).
    QByteArray fileToOpen(int row) const { return m_paths.fileToOpen(row); }
    // The first row from the top whose whole title equals text, case ignored; -1 when none.
    int findTitle(const QString &text) const;

private:
    PathList m_paths;
};
