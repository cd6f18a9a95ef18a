// Feeds arbitrary bytes to the playlist reader and checks that what it reads survives being
// written and read again.
#include "m3u.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    // Decoding drops nothing: valid UTF-8 encodes back to the same bytes, and the fallback
    // gives one character per byte.
    const QString text = decodePlaylistText(bytes);
    if (text.size() != bytes.size() && text.toUtf8() != bytes)
        std::abort();

    const M3uContent first = parseM3u(bytes, QString());
    const QStringList lines = splitPlaylistLines(text);
    if (!first.headerOk) {
        if (!first.entries.isEmpty())
            std::abort();
        return 0;
    }
    if (first.entries.size() != lines.size() / 2)
        std::abort();

    QStringList titles;
    QStringList paths;
    for (const M3uEntry &e : first.entries) {
        titles.append(e.title);
        paths.append(e.path);
    }
    const QByteArray written = formatM3u(titles, paths, [](const QString &) { return -1; });
    const M3uContent again = parseM3u(written, QString());
    if (again.entries.size() != first.entries.size())
        std::abort();
    for (qsizetype i = 0; i < again.entries.size(); ++i) {
        if (again.entries.at(i).title != titles.at(i)) {
            std::fprintf(stderr, "title %lld changed\n", static_cast<long long>(i));
            std::abort();
        }
        // A file:// line was turned into a local path once; the rest read back unchanged.
        if (!paths.at(i).startsWith(QLatin1String("file://"), Qt::CaseInsensitive)
            && again.entries.at(i).path != paths.at(i)) {
            std::fprintf(stderr, "path %lld changed\n", static_cast<long long>(i));
            std::abort();
        }
    }
    return 0;
}
