#include "m3u.h"

#include "errors.h"
#include "logging.h"
#include "textfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

constexpr char16_t kLf = 0x0A;
constexpr char16_t kCr = 0x0D;
constexpr char16_t kCtrlZ = 0x1A;

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        out[i] = (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

// Reads playlist lines under the text rules, from the raw bytes: the rules only involve bytes
// that stand for themselves in both encodings. Lines are handed out as views, so that a big
// playlist is not copied line by line before its entries are made.
class LineReader {
    static bool isBreak(char ch)
    {
        const auto c = uchar(ch);
        return c <= kCtrlZ && (c == kLf || c == kCr || c == kCtrlZ);
    }

public:
    explicit LineReader(QByteArrayView bytes) : m_d(bytes.data()), m_n(bytes.size()) {}

    // The end-of-file test: nothing left, or a Ctrl-Z next.
    bool atEnd() const { return m_pos >= m_n || m_d[m_pos] == char(kCtrlZ); }

    // The next line, "" past the end. Valid until the next call.
    QByteArrayView next()
    {
        if (atEnd())
            return {};
        qsizetype run = m_pos; // start of the text not yet taken
        bool dropped = false;  // a lone CR split the line: its parts go to m_scratch
        for (;;) {
            while (m_pos < m_n && !isBreak(m_d[m_pos]))
                ++m_pos;
            const QByteArrayView part(m_d + run, m_pos - run);
            if (m_pos < m_n && m_d[m_pos] == char(kCr)
                && !(m_pos + 1 < m_n && m_d[m_pos + 1] == char(kLf))) {
                if (!dropped)
                    m_scratch.clear();
                m_scratch.append(part);
                dropped = true;
                run = ++m_pos;
                continue;
            }
            if (m_pos < m_n) {
                if (m_d[m_pos] == char(kCtrlZ)) {
                    // Ends the line's text; the rest of the line is skipped.
                    ++m_pos;
                    while (m_pos < m_n && m_d[m_pos] != char(kLf) && m_d[m_pos] != char(kCtrlZ))
                        ++m_pos;
                    if (m_pos < m_n && m_d[m_pos] == char(kLf))
                        ++m_pos;
                } else {
                    m_pos += m_d[m_pos] == char(kCr) ? 2 : 1;
                }
            }
            if (!dropped)
                return part;
            m_scratch.append(part);
            return QByteArrayView(m_scratch);
        }
    }

private:
    const char *m_d;
    qsizetype m_n;
    qsizetype m_pos = 0;
    QByteArray m_scratch;
};

// A BOM is kept as U+FEFF, so that a file that starts with one fails the header check.
QStringDecoder utf8Decoder()
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
}

// The one decision between the two encodings, made for each line's text on its own.
QString decodeLine(QStringDecoder &utf8, QByteArrayView line, bool *cp1252)
{
    const bool fallback = !line.isValidUtf8();
    if (cp1252)
        *cp1252 = fallback;
    if (line.isEmpty())
        return QString();
    return fallback ? decodeCp1252(line) : QString(utf8.decode(line));
}

char cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    const char16_t *at = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
    return at == std::end(kCp1252High) ? '?' : char(0x80 + (at - std::begin(kCp1252High)));
}

bool breaksLine(QStringView s)
{
    for (const QChar ch : s) {
        if (ch == QChar(kLf) || ch == QChar(kCr) || ch == QChar(kCtrlZ))
            return true;
    }
    return false;
}

qint64 g_writeFaultAfter = -1;

} // namespace

QString decodePlaylistLine(QByteArrayView line, bool *cp1252)
{
    QStringDecoder utf8 = utf8Decoder();
    return decodeLine(utf8, line, cp1252);
}

QByteArray encodePlaylistLine(QStringView text, bool cp1252)
{
    if (!cp1252)
        return text.toUtf8();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = cp1252Byte(text[i].unicode());
    return bytes;
}

QByteArrayList splitPlaylistLines(const QByteArray &bytes)
{
    QByteArrayList lines;
    LineReader reader(bytes);
    while (!reader.atEnd())
        lines.append(reader.next().toByteArray());
    return lines;
}

M3uContent parseM3u(const QByteArray &bytes)
{
    // Lines are split on the bytes and only titles and paths are decoded: a big playlist is
    // never held a second time as one decoded text.
    M3uContent content;
    LineReader reader(bytes);
    if (reader.next() != QByteArrayView(kM3uHeader))
        return content;
    content.headerOk = true;

    QStringDecoder utf8 = utf8Decoder();
    // One allocation for the entries instead of a chain of ever larger copies.
    content.entries.reserve(std::count(bytes.cbegin(), bytes.cend(), '\n') / 2 + 1);
    // Pairs until the end-of-file test holds before a pair; reading past the end gives "".
    while (!reader.atEnd()) {
        M3uEntry entry;
        const QByteArrayView info = reader.next();
        // Only the title is kept of this line, so only its bytes decide its encoding: written
        // back after another length it then reads as the same text.
        entry.title = decodeLine(utf8, info.sliced(info.indexOf(',') + 1), &entry.codec.cp1252Title);
        entry.path = decodeLine(utf8, reader.next(), &entry.codec.cp1252Path);
        content.entries.append(std::move(entry));
    }
    return content;
}

M3uContent readM3u(const QByteArray &file)
{
    const std::optional<QByteArray> bytes = readWholeFile(file);
    if (!bytes)
        throw IoError(QStringLiteral("File not found"));
    M3uContent content = parseM3u(*bytes);
    if (!content.headerOk)
        qCWarning(lcPlaylist) << "not read:" << file << "does not start with the line" << kM3uHeader;
    content.folder = absoluteFolderOf(file);
    return content;
}

M3uContent readM3u(const QString &path)
{
    return readM3u(QFile::encodeName(path));
}

QByteArray formatM3u(const QStringList &titles, const QStringList &paths, const QList<EntryCodec> &codecs,
                     const std::function<int(qsizetype row)> &secondsOf)
{
    // A line break or Ctrl-Z inside a title or path (a file name may hold one) would cut its line
    // and shift every later pair when read back. Titles get a space instead; paths, which must
    // name the same file, are written as file:// URIs. Neither can come from a file's line.
    const qsizetype rows = qMin(titles.size(), paths.size()); // the lists always match
    QByteArray out;
    out.reserve(16 + rows * 96);
    out.append(kM3uHeader).append("\r\n");
    for (qsizetype i = 0; i < rows; ++i) {
        const QString &title = titles.at(i);
        const QString &path = paths.at(i);
        const EntryCodec codec = codecs.value(i);
        out.append("#EXTINF:").append(QByteArray::number(secondsOf(i))).append(',');
        if (breaksLine(title)) {
            QString flat = title;
            for (QChar &ch : flat) {
                if (ch == QChar(kLf) || ch == QChar(kCr) || ch == QChar(kCtrlZ))
                    ch = QLatin1Char(' ');
            }
            out.append(encodePlaylistLine(flat, codec.cp1252Title));
        } else {
            out.append(encodePlaylistLine(title, codec.cp1252Title));
        }
        out.append("\r\n");
        // Not QUrl::fromLocalFile: it takes a leading "//" for a UNC host and drops the path.
        out.append(breaksLine(path) ? "file://" + QUrl::toPercentEncoding(path, "/")
                                    : encodePlaylistLine(path, codec.cp1252Path));
        out.append("\r\n");
    }
    return out;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const auto fail = [&path](QSaveFile &file, const QString &words) {
        file.cancelWriting();
        qCWarning(lcPlaylist) << "cannot write" << path << "-" << words;
        throw IoError(words);
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file, file.errorString());

    // A short write is retried: the retry reports the cause (a full disk) that the first hid.
    qint64 done = 0;
    const qint64 total = bytes.size();
    const qint64 limit = g_writeFaultAfter >= 0 ? qMin(total, g_writeFaultAfter) : total;
    while (done < limit) {
        const qint64 written = file.write(bytes.constData() + done, qMin<qint64>(limit - done, 1 << 20));
        if (written <= 0)
            fail(file, file.errorString());
        done += written;
    }
    if (done < total)
        fail(file, QStringLiteral("No space left on device"));
    if (!file.commit())
        fail(file, file.errorString());
}

void setWriteFaultForTesting(qint64 failAfterBytes)
{
    g_writeFaultAfter = failAfterBytes;
}
