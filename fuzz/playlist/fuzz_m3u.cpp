// Feeds arbitrary bytes to the playlist reader. Besides crashes, it checks that the reader agrees
// with reading the decoded text line by line, and that what it reads survives being written and
// read again.
#include "m3u.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, qsizetype at = -1)
{
    std::fprintf(stderr, "%s %lld\n", what, static_cast<long long>(at));
    std::abort();
}

bool isFileUri(const QString &path)
{
    return path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    // Decoding drops nothing: valid UTF-8 is what the full decoder makes of it, anything else
    // is one character per byte.
    const QString text = decodePlaylistText(bytes);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(bytes);
    if (!decoder.hasError() && decoded != text)
        fail("utf-8 text differs from the decoder's");
    if (decoder.hasError() && text.size() != bytes.size())
        fail("fallback text has the wrong length");

    // The reader works on bytes; the same rules applied to the decoded lines must agree.
    const QStringList lines = splitPlaylistLines(text);
    const M3uContent first = parseM3u(bytes, QString());
    if (first.headerOk != (!lines.isEmpty() && lines.first() == QLatin1String(kM3uHeader)))
        fail("header check differs");
    if (!first.headerOk) {
        if (!first.entries.isEmpty())
            fail("entries without a header");
        return 0;
    }
    if (first.entries.size() != lines.size() / 2)
        fail("entry count");
    for (qsizetype i = 0; i < first.entries.size(); ++i) {
        const QString &info = lines.at(2 * i + 1);
        const QString path = lines.value(2 * i + 2);
        if (first.entries.at(i).title != info.mid(info.indexOf(QLatin1Char(',')) + 1))
            fail("title differs from its line", i);
        if (!isFileUri(path) && first.entries.at(i).path != path)
            fail("path differs from its line", i);
    }

    QStringList titles;
    QStringList paths;
    for (const M3uEntry &e : first.entries) {
        titles.append(e.title);
        paths.append(e.path);
    }
    const QByteArray written = formatM3u(titles, paths, [](const QString &) { return -1; });
    const M3uContent again = parseM3u(written, QString());
    if (!again.headerOk || again.entries.size() != first.entries.size())
        fail("round trip lost entries");
    for (qsizetype i = 0; i < again.entries.size(); ++i) {
        if (again.entries.at(i).title != titles.at(i))
            fail("round trip changed a title", i);
        // A file:// line was turned into a local path once; the rest read back unchanged.
        if (!isFileUri(paths.at(i)) && again.entries.at(i).path != paths.at(i))
            fail("round trip changed a path", i);
    }
    return 0;
}
