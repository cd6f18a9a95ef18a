#include "m3u.h"

#include "errors.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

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

QString decodeCp1252(const QByteArray &bytes)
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

QString titleOfInfoLine(const QString &line)
{
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    return comma < 0 ? line : line.mid(comma + 1);
}

qint64 g_writeFaultAfter = -1;

} // namespace

QString decodePlaylistText(const QByteArray &bytes)
{
    // A BOM is kept as U+FEFF so that such a file fails the header check. Stateless, so that a
    // sequence cut off at the end counts as invalid instead of waiting for more bytes.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(bytes);
}

QStringList splitPlaylistLines(const QString &text)
{
    QStringList lines;
    const char16_t *d = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype pos = 0;
    // A Ctrl-Z (or nothing) at a line start is the end of the file.
    while (pos < n && d[pos] != kCtrlZ) {
        QString line;
        qsizetype run = pos; // start of the text not yet copied into line
        for (;;) {
            if (pos == n) {
                line.append(QStringView(d + run, pos - run));
                break;
            }
            const char16_t c = d[pos];
            if (c == kLf) {
                line.append(QStringView(d + run, pos - run));
                ++pos;
                break;
            }
            if (c == kCr) {
                line.append(QStringView(d + run, pos - run));
                ++pos;
                if (pos < n && d[pos] == kLf) {
                    ++pos;
                    break;
                }
                run = pos; // a lone CR is dropped and the line goes on
                continue;
            }
            if (c == kCtrlZ) {
                line.append(QStringView(d + run, pos - run));
                ++pos;
                while (pos < n && d[pos] != kLf && d[pos] != kCtrlZ)
                    ++pos;
                if (pos < n && d[pos] == kLf)
                    ++pos;
                break;
            }
            ++pos;
        }
        lines.append(line);
    }
    return lines;
}

M3uContent parseM3u(const QByteArray &bytes, const QString &baseDir)
{
    M3uContent content;
    const QStringList lines = splitPlaylistLines(decodePlaylistText(bytes));
    if (lines.isEmpty() || lines.first() != QLatin1String(kM3uHeader))
        return content;
    content.headerOk = true;

    const QDir base(baseDir);
    const QDir *basePtr = baseDir.isEmpty() ? nullptr : &base;
    content.entries.reserve((lines.size() - 1 + 1) / 2);
    // Pairs until no line is left before a pair; reading past the end gives "".
    for (qsizetype i = 1; i < lines.size(); i += 2) {
        const QString path = i + 1 < lines.size() ? lines.at(i + 1) : QString();
        content.entries.append({titleOfInfoLine(lines.at(i)), resolvePathLine(path, basePtr)});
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
    // The two lists always hold the same number of rows; a surplus row is never written half.
    const qsizetype rows = qMin(titles.size(), paths.size());
    QByteArray out;
    out.reserve(16 + rows * 96);
    out.append(kM3uHeader).append("\r\n");
    for (qsizetype i = 0; i < rows; ++i) {
        const QString &path = paths.at(i);
        out.append("#EXTINF:").append(QByteArray::number(secondsOf(path))).append(',');
        out.append(titles.at(i).toUtf8()).append("\r\n");
        out.append(path.toUtf8()).append("\r\n");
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
