#pragma once
// The playlist's paths (lbPathSong): each row's path text exactly as it was added or read, and
// beside it what opening and saving the row need: the folder of the playlist file it was read
// from and the encodings its lines had there. Folders and file names are the system's bytes.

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
    void append(const QStringList &paths, const QList<EntryCodec> &codecs, const QByteArray &folder);
    void removeAt(int row) override;
    void clear() override;

    // "" for a row that was not read from a file. Throws ListIndexError.
    QByteArray folderOf(int row) const;
    const QList<EntryCodec> &codecs() const { return m_codecs; }

    // The name of the file to open for the row, as this system's bytes (songFileBytes). Throws
    // ListIndexError. Any thread, while no thread changes the list: a save asks it from pool
    // threads. A relative path may block for as long as looking its name up in folders takes.
    QByteArray fileToOpen(int row) const;

    // The path lines, with their encodings, that the playlist file named file (the system's bytes)
    // writes so that each row names the file it names here: rowInFolder for rows read from a file.
    struct Saved {
        QStringList paths;
        QList<EntryCodec> codecs;
    };
    Saved savedAs(const QByteArray &file) const;

private:
    void appendSource(qsizetype rows, quint32 folder);

    QList<EntryCodec> m_codecs; // per row
    QList<quint32> m_folderOf;  // per row: index into m_folders
    QByteArrayList m_folders;   // "" first; one entry per folder read from, shared by its rows
};

// A file name is a byte string here. The path as written (in the encoding it was read in: its
// text is the Windows-1252 reading of its bytes when cp1252) when it is absolute or names a file.
// Otherwise a file:// line gives the local path its percent-escapes spell, and a relative path
// that names a file inside folder (the playlist's folder) gives that file, its backslashes read
// as folder separators if need be. Failing all, the path as written, so that opening it fails as
// it would have.
QByteArray songFileBytes(const QString &written, bool cp1252, const QByteArray &folder);

// A local file:// URL's path as the bytes it names. toLocalFile() reads the escapes as UTF-8,
// which turns the bytes of an older name into replacement characters.
QByteArray localFileBytes(const QUrl &url);

// A path line of a playlist that was in the folder from, written into a playlist in the folder
// to (both absolute): a relative path comes out relative to `to` when the file it names from
// `from` lies below `to`, else absolute. Everything else comes back as it is: an absolute path,
// a drive-letter or URI line, an empty line, and any line when both folders are the same.
// Bytes in, bytes out: the names along the way are never decoded.
QByteArray rowInFolder(const QByteArray &row, const QByteArray &from, const QByteArray &to);
