#pragma once
// Extended M3U playlist files.
//
// Text rules: lines end at LF or CR LF; a lone CR is dropped and the line goes on; a Ctrl-Z at a
// line start ends the file, and inside a line it ends that line's text while the rest of the line
// is skipped up to its line end or the next Ctrl-Z; no line length limit; reading past the end
// gives "". Bytes are UTF-8 when the whole file is valid UTF-8, otherwise Windows-1252; a UTF-8
// BOM is kept as U+FEFF. Written as UTF-8, CR LF after every line, no BOM.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct M3uEntry {
    QString title;
    QString path;
    bool operator==(const M3uEntry &) const = default;
};
Q_DECLARE_TYPEINFO(M3uEntry, Q_RELOCATABLE_TYPE);

struct M3uContent {
    bool headerOk = false;   // first line was exactly "#EXTM3U"
    QList<M3uEntry> entries; // empty when !headerOk
};

inline constexpr const char *kM3uHeader = "#EXTM3U";

// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252.
QString decodePlaylistText(const QByteArray &bytes);

// Splits decoded text into lines by the rules above: the lines read while the end-of-file test
// fails at a line start.
QStringList splitPlaylistLines(const QString &text);

// Parses a whole file's bytes: the header line, then pairs of lines until the end-of-file test
// holds before a pair; the title is the text after the first ',' of the pair's first line (the
// whole line without one); a missing second line gives an empty path. A relative path line is
// resolved against baseDir (the folder of the playlist file); a file:// URI becomes its local
// path; absolute and empty path lines stay exactly as written. An empty baseDir resolves nothing.
M3uContent parseM3u(const QByteArray &bytes, const QString &baseDir);

// Reads and parses the file, resolving against its folder. Throws IoError ("File not found"
// for a missing file or folder; the system's words for a directory, a path under a regular file
// or a read error; a FIFO or device is refused rather than read).
M3uContent readM3u(const QString &path);

// Formats the file: header, then "#EXTINF:<seconds>,<title>" and the path per row, secondsOf
// asked once per row in order. A line break or Ctrl-Z, which would cut a line, becomes a space in
// a title, and makes its path be written as a file:// URI that reads back as the same path.
QByteArray formatM3u(const QStringList &titles, const QStringList &paths,
                     const std::function<int(const QString &path)> &secondsOf);

// Replaces path with bytes only after all of them were written and flushed, so a failed save
// leaves the former file as it was. Throws IoError.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Test seam: while failAfterBytes >= 0, writeFileAtomically fails once that many bytes were
// written, as on a full disk. -1 (the default) turns the fault off.
void setWriteFaultForTesting(qint64 failAfterBytes);
