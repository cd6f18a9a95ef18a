// Feeds arbitrary bytes to the playlist reader. Besides crashes, it checks that the reader agrees
// with decoding the file's lines one by one, that each line's text encodes back to its bytes,
// and that what it reads is saved as the same path lines and read again as the same entries.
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

// A line's text and how it was read; checks that it encodes back to the same bytes.
QString decodeChecked(const QByteArray &line, bool *cp1252)
{
    const QString text = decodePlaylistLine(line, cp1252);
    if (*cp1252 == line.isValidUtf8())
        fail("encoding chosen against the line's bytes");
    if (*cp1252 && text.size() != line.size())
        fail("fallback text has the wrong length");
    if (encodePlaylistLine(text, *cp1252) != line)
        fail("line does not encode back to its bytes");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    // The reader works on the whole file; the same rules applied line by line must agree.
    const QByteArrayList lines = splitPlaylistLines(bytes);
    const M3uContent first = parseM3u(bytes);
    if (first.headerOk != (!lines.isEmpty() && lines.first() == kM3uHeader))
        fail("header check differs");
    if (!first.headerOk) {
        if (!first.entries.isEmpty())
            fail("entries without a header");
        return 0;
    }
    if (first.entries.size() != lines.size() / 2)
        fail("entry count");
    QStringList titles;
    QStringList paths;
    QList<EntryCodec> codecs;
    for (qsizetype i = 0; i < first.entries.size(); ++i) {
        const M3uEntry &e = first.entries.at(i);
        const QByteArray &info = lines.at(2 * i + 1);
        EntryCodec codec;
        if (e.title != decodeChecked(info.mid(info.indexOf(',') + 1), &codec.cp1252Title))
            fail("title differs from its line", i);
        if (e.path != decodeChecked(lines.value(2 * i + 2), &codec.cp1252Path))
            fail("path differs from its line", i);
        if (!(e.codec == codec))
            fail("encoding differs from its line", i);
        titles.append(e.title);
        paths.append(e.path);
        codecs.append(e.codec);
    }

    // Saved, every path line is the line read, byte for byte; read again, every entry is the same.
    const QByteArray written = formatM3u(titles, paths, codecs, [](qsizetype) { return -1; });
    const QByteArrayList writtenLines = splitPlaylistLines(written);
    if (writtenLines.size() != 1 + 2 * first.entries.size())
        fail("saved line count");
    for (qsizetype i = 0; i < first.entries.size(); ++i) {
        if (writtenLines.at(2 * i + 2) != lines.value(2 * i + 2))
            fail("saved path line differs", i);
    }
    const M3uContent again = parseM3u(written);
    if (!again.headerOk || again.entries != first.entries)
        fail("round trip changed the entries");
    return 0;
}
