#include "m3u.h"

#include "errors.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <type_traits>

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

bool isAbsolutePathLine(const QString &line)
{
#ifdef Q_OS_WIN
    return QDir::isAbsolutePath(line);
#else
    return line.startsWith(QLatin1Char('/'));
#endif
}

// Paths written by other players: relative to the playlist's folder, or file:// URIs.
QString resolvePathLine(const QString &line, const QDir *base)
{
    if (line.isEmpty() || isAbsolutePathLine(line))
        return line;
    if (line.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString local = QUrl(line).toLocalFile();
        return local.isEmpty() ? line : local;
    }
    if (!base)
        return line;
    return QDir::cleanPath(base->filePath(line));
}

// Reads playlist lines under the text rules, from the raw bytes (the rules only involve bytes
// that stand for themselves in both encodings) or from decoded text. Lines are handed out as
// views, so that a big playlist is not copied line by line before its entries are made.
template <typename Char>
class LineReader {
    static constexpr bool kBytes = std::is_same_v<Char, char>;
    using View = std::conditional_t<kBytes, QByteArrayView, QStringView>;
    using Text = std::conditional_t<kBytes, QByteArray, QString>;

    static bool isBreak(Char ch)
    {
        const auto c = char16_t(std::make_unsigned_t<Char>(ch));
        return c <= kCtrlZ && (c == kLf || c == kCr || c == kCtrlZ);
    }

public:
    LineReader(const Char *data, qsizetype size) : m_d(data), m_n(size) {}

    // The end-of-file test: nothing left, or a Ctrl-Z next.
    bool atEnd() const { return m_pos >= m_n || m_d[m_pos] == Char(kCtrlZ); }

    // The next line, "" past the end. Valid until the next call.
    View next()
    {
        if (atEnd())
            return {};
        qsizetype run = m_pos; // start of the text not yet taken
        bool dropped = false;  // a lone CR split the line: its parts go to m_scratch
        for (;;) {
            while (m_pos < m_n && !isBreak(m_d[m_pos]))
                ++m_pos;
            const View part(m_d + run, m_pos - run);
            if (m_pos < m_n && m_d[m_pos] == Char(kCr)
                && !(m_pos + 1 < m_n && m_d[m_pos + 1] == Char(kLf))) {
                if (!dropped)
                    m_scratch.clear();
                m_scratch.append(part);
                dropped = true;
                run = ++m_pos;
                continue;
            }
            if (m_pos < m_n) {
                if (m_d[m_pos] == Char(kCtrlZ)) {
                    // Ends the line's text; the rest of the line is skipped.
                    ++m_pos;
                    while (m_pos < m_n && m_d[m_pos] != Char(kLf) && m_d[m_pos] != Char(kCtrlZ))
                        ++m_pos;
                    if (m_pos < m_n && m_d[m_pos] == Char(kLf))
                        ++m_pos;
                } else {
                    m_pos += m_d[m_pos] == Char(kCr) ? 2 : 1;
                }
            }
            if (!dropped)
                return part;
            m_scratch.append(part);
            return View(m_scratch);
        }
    }

private:
    const Char *m_d;
    qsizetype m_n;
    qsizetype m_pos = 0;
    Text m_scratch;
};

// The one decision between the two encodings.
bool isUtf8Text(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

// A BOM is kept as U+FEFF, so that a file that starts with one fails the header check.
QStringDecoder utf8Decoder()
{
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
}

qint64 g_writeFaultAfter = -1;

} // namespace

QString decodePlaylistText(const QByteArray &bytes)
{
    if (!isUtf8Text(bytes))
        return decodeCp1252(bytes);
    QStringDecoder utf8 = utf8Decoder();
    return utf8.decode(bytes);
}

QStringList splitPlaylistLines(const QString &text)
{
    QStringList lines;
    LineReader<char16_t> reader(reinterpret_cast<const char16_t *>(text.constData()), text.size());
    while (!reader.atEnd())
        lines.append(reader.next().toString());
    return lines;
}

M3uContent parseM3u(const QByteArray &bytes, const QString &baseDir)
{
    // Lines are split on the bytes and only titles and paths are decoded: a big playlist is
    // never held a second time as one decoded text.
    M3uContent content;
    LineReader<char> reader(bytes.constData(), bytes.size());
    if (reader.next() != QByteArrayView(kM3uHeader))
        return content;
    content.headerOk = true;

    const bool utf8 = isUtf8Text(bytes);
    QStringDecoder utf8Text = utf8Decoder();
    const auto decode = [&](QByteArrayView v) -> QString {
        if (v.isEmpty())
            return QString();
        return utf8 ? QString(utf8Text.decode(v)) : decodeCp1252(v);
    };
    const QDir base(baseDir);
    const QDir *basePtr = baseDir.isEmpty() ? nullptr : &base;
    // One allocation for the entries instead of a chain of ever larger copies.
    content.entries.reserve(std::count(bytes.cbegin(), bytes.cend(), '\n') / 2 + 1);
    // Pairs until the end-of-file test holds before a pair; reading past the end gives "".
    while (!reader.atEnd()) {
        const QByteArrayView info = reader.next();
        QString title = decode(info.sliced(info.indexOf(',') + 1));
        content.entries.append({std::move(title), resolvePathLine(decode(reader.next()), basePtr)});
    }
    return content;
}

M3uContent readM3u(const QString &path)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        throw IoError(QStringLiteral("File not found"));
    return parseM3u(*bytes, QFileInfo(path).absolutePath());
}

QByteArray formatM3u(const QStringList &titles, const QStringList &paths,
                     const std::function<int(const QString &path)> &secondsOf)
{
    // A line break or Ctrl-Z inside a title or path (a file name may hold one) would cut its line
    // and shift every later pair when read back. Titles get a space instead; paths, which must
    // stay exact, are written as file:// URIs, which the reader turns back into the same path.
    const auto breaksLine = [](const QString &s) {
        for (const QChar ch : s) {
            if (ch == QChar(kLf) || ch == QChar(kCr) || ch == QChar(kCtrlZ))
                return true;
        }
        return false;
    };
    const qsizetype rows = qMin(titles.size(), paths.size()); // the lists always match
    QByteArray out;
    out.reserve(16 + rows * 96);
    out.append(kM3uHeader).append("\r\n");
    for (qsizetype i = 0; i < rows; ++i) {
        const QString &title = titles.at(i);
        const QString &path = paths.at(i);
        out.append("#EXTINF:").append(QByteArray::number(secondsOf(path))).append(',');
        if (breaksLine(title)) {
            QString flat = title;
            for (QChar &ch : flat) {
                if (ch == QChar(kLf) || ch == QChar(kCr) || ch == QChar(kCtrlZ))
                    ch = QLatin1Char(' ');
            }
            out.append(flat.toUtf8());
        } else {
            out.append(title.toUtf8());
        }
        out.append("\r\n");
        // Not QUrl::fromLocalFile: it takes a leading "//" for a UNC host and drops the path.
        out.append(breaksLine(path) ? "file://" + QUrl::toPercentEncoding(path, "/") : path.toUtf8());
        out.append("\r\n");
    }
    return out;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw IoError(file.errorString());

    // A short write is retried: the retry reports the cause (a full disk) that the first hid.
    qint64 done = 0;
    const qint64 total = bytes.size();
    const qint64 limit = g_writeFaultAfter >= 0 ? qMin(total, g_writeFaultAfter) : total;
    while (done < limit) {
        const qint64 written = file.write(bytes.constData() + done, qMin<qint64>(limit - done, 1 << 20));
        if (written <= 0) {
            const QString words = file.errorString();
            file.cancelWriting();
            throw IoError(words);
        }
        done += written;
    }
    if (done < total) {
        file.cancelWriting();
        throw IoError(QStringLiteral("No space left on device"));
    }
    if (!file.commit())
        throw IoError(file.errorString());
}

void setWriteFaultForTesting(qint64 failAfterBytes)
{
    g_writeFaultAfter = failAfterBytes;
}
