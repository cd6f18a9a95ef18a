#pragma once
// The playlist's paths (lbPathSong): each row's path text exactly as it was added or read, and
// beside it what opening and saving the row need: the folder of the playlist file it was read
// from and the encodings its lines had there.

#include "m3u.h"
#include "textlist.h"

class QUrl;

class PathList : public TextList {
    Q_OBJECT
public:
    explicit PathList(QObject *parent = nullptr);

    // Rows added any other way than from a file: no folder, UTF-8.
    using TextList::append;
    void append(const QString &path) override;
    void append(const QStringList &paths) override;
    // Rows read from the playlist file in folder; codecs is parallel to paths.
    void append(const QStringList &paths, const QList<EntryCodec> &codecs, const QString &folder);
    void removeAt(int row) override;
    void clear() override;

    // "" for a row that was not read from a file. Throws ListIndexError.
    QString folderOf(int row) const;
    const QList<EntryCodec> &codecs() const { return m_codecs; }

    // The name of the file to open for the row, as this system's bytes (songFileBytes). Throws
    // ListIndexError.
    QByteArray fileToOpen(int row) const;

private:
    void appendSource(qsizetype rows, quint32 folder);

    QList<EntryCodec> m_codecs; // per row
    QList<quint32> m_folderOf;  // per row: index into m_folders
    QStringList m_folders;      // "" first; one entry per folder read from, shared by its rows
};

// The path as written when it names a file. Otherwise a file:// line gives its local path, and a
// relative path that names a file inside folder (the playlist's folder) gives that file, its
// backslashes read as folder separators if need be. Failing all, the path as written, so that
// opening it fails as it would have.
QString songFileToOpen(const QString &written, const QString &folder);

// A file name is a byte string here. A path whose bytes were not UTF-8 (cp1252: its text is
// their Windows-1252 reading) is first opened by those bytes, as written and then inside folder;
// a file:// line first by its percent-decoded bytes. Failing that, songFileToOpen of the text.
QByteArray songFileBytes(const QString &written, bool cp1252, const QString &folder);

// A local file:// URL's path as the bytes it names. toLocalFile() reads the escapes as UTF-8,
// which turns the bytes of an older name into replacement characters.
QByteArray localFileBytes(const QUrl &url);
