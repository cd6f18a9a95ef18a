#pragma once
// Extended M3U playlist files.
//
// Text rules: lines end at LF or CR LF; a lone CR is dropped and the line goes on; a Ctrl-Z at a
// line start ends the file, and inside a line it ends that line's text while the rest of the line
// is skipped up to its line end or the next Ctrl-Z; no line length limit; reading past the end
// gives "". Each line is UTF-8 when it is valid UTF-8, otherwise Windows-1252, so one stray byte
// garbles nothing but its own line; a UTF-8 BOM is kept as U+FEFF. Rows are written as UTF-8,
// except that a title or path read from a file goes back in the encoding it was read in: a
// playlist read and saved keeps its bytes. CR LF after every line, no BOM.
//
// Any thread: nothing here is shared (the write fault set for tests excepted). readM3u and
// writeFileAtomically block for as long as the file system takes.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// How a row's title and path were encoded in the file they came from. Rows from anywhere else
// are UTF-8.
struct EntryCodec {
    bool cp1252Title = false;
    bool cp1252Path = false;
    bool operator==(const EntryCodec &) const = default;
};

struct M3uEntry {
    QString title;
    QString path; // the whole path line, exactly as written
    EntryCodec codec;
    bool operator==(const M3uEntry &) const = default;
};
Q_DECLARE_TYPEINFO(M3uEntry, Q_RELOCATABLE_TYPE);

struct M3uContent {
    bool headerOk = false;   // first line was exactly "#EXTM3U"
    QList<M3uEntry> entries; // empty when !headerOk
    QByteArray folder;       // readM3u: the absolute folder of the file read, as the system's bytes
};

inline constexpr const char *kM3uHeader = "#EXTM3U";

// One line's text: UTF-8 when its bytes are valid UTF-8, otherwise Windows-1252. *cp1252 tells
// which.
QString decodePlaylistLine(QByteArrayView line, bool *cp1252 = nullptr);

// The text back as bytes: Windows-1252 when cp1252 (a character it lacks becomes '?'), else
// UTF-8. For a line's own text, encodePlaylistLine(decodePlaylistLine(b, &c), c) == b.
QByteArray encodePlaylistLine(QStringView text, bool cp1252);

// The lines of a file by the rules above: those read while the end-of-file test fails at a line
// start, without their line ends.
QByteArrayList splitPlaylistLines(const QByteArray &bytes);

// Parses a whole file's bytes: the header line, then pairs of lines until the end-of-file test
// holds before a pair; the title is the text after the first ',' of the pair's first line (the
// whole line without one), decoded on its own; the path is the whole second line, kept as
// written; a missing second line gives an empty path.
M3uContent parseM3u(const QByteArray &bytes);

// Reads and parses the file, named by the system's bytes, and notes its folder. Throws IoError
// ("File not found" for a missing file or folder; the system's words for a directory, a path
// under a regular file or a read error; a FIFO or device is refused rather than read).
M3uContent readM3u(const QByteArray &file);
// The same for a name as Qt gives it (QFile::encodeName gives its bytes).
M3uContent readM3u(const QString &path);

// Formats the file: header, then "#EXTINF:<seconds>,<title>" and the path per row, secondsOf
// asked once per row in order. codecs[i] says how row i was read (rows past its end are UTF-8).
// A line break or Ctrl-Z, which would cut a line, becomes a space in a title, and makes its path
// be written as a file:// URI, which opens as the same file.
QByteArray formatM3u(const QStringList &titles, const QStringList &paths, const QList<EntryCodec> &codecs,
                     const std::function<int(qsizetype row)> &secondsOf);

// Replaces path with bytes only after all of them were written and flushed, so a failed save
// leaves the former file as it was. Throws IoError.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Test seam: while failAfterBytes >= 0, writeFileAtomically fails once that many bytes were
// written, as on a full disk. -1 (the default) turns the fault off.
void setWriteFaultForTesting(qint64 failAfterBytes);
