/*
 * Checks the conversion between playlist bytes and entries, wholly in memory. The first tests take
 * the steps one by one: decoding a line, splitting bytes into lines, and pairing lines into titles
 * and paths. Later ones chain parseM3u and formatM3u and expect the same bytes back, which works
 * because an entry remembers for its title and its path whether the line was Windows-1252. The
 * last ones feed in very large and random input, with a time bound on the large ones.
 */
#include "m3u.h"
#include "m3u_print.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Hostile inputs must take linear time; the bound catches a hang or a quadratic pass, with room
// for unoptimised and sanitizer builds on a busy machine.
#ifdef QT_NO_DEBUG
constexpr qint64 kLinearBoundMs = 10000;
#else
constexpr qint64 kLinearBoundMs = 60000;
#endif

} // namespace

// The tests share no state: they build their own input or take it from their _data table, so they
// can run alone or in another order.
class TestM3u : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void split_data();
    void split();
    void parse_data();
    void parse();
    void pathLinesKeptAsWritten_data();
    void pathLinesKeptAsWritten();
    void windows1252Titles();
    void encodingDecidedPerLine();
    void format();
    void roundTrip();
    void readAndSaveKeepsTheBytes_data();
    void readAndSaveKeepsTheBytes();
    void lineBreaksInsideRows();
    void hugeLine();
    void millionLines();
    void garbage();
};

// The rows fix one rule: a line that is valid UTF-8 as a whole is read as UTF-8, and otherwise all
// of it is read as Windows-1252, never a mixture.
void TestM3u::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << "#EXTM3U"_ba << u"#EXTM3U"_s;
    QTest::newRow("utf-8") << "\xc5\x9fi \xc3\xa9"_ba << u"şi é"_s;
    // The literal is cut after \xe7 because the "a" that follows is a hex digit and would be taken
    // into the escape.
    QTest::newRow("cp1252 letters") << "Caf\xe9 Fran\xe7" "ais"_ba << u"Café Français"_s;
    // In this range Windows-1252 differs from Latin-1: \x80 is €, where Latin-1 has a control
    // character.
    QTest::newRow("cp1252 0x80-0x9f") << "\x80\x8a\x96\x99\x9f"_ba << u"€Š–™Ÿ"_s;
    // Windows-1252 gives these five bytes no character. They become the control characters of the
    // same number, so they can still be written back.
    QTest::newRow("cp1252 unassigned") << "\x81\x8d\x8f\x90\x9d"_ba << u"\u0081\u008d\u008f\u0090\u009d"_s;
    // An overlong form of the slash. It is not valid UTF-8, so it must come out as two letters and
    // not as a path separator.
    QTest::newRow("overlong utf-8") << "\xc0\xaf"_ba << u"À¯"_s;
    // These three bytes would encode the surrogate U+D800, which UTF-8 forbids, so they are read
    // one by one as í, a no-break space and €.
    QTest::newRow("utf-8 surrogate") << "\xed\xa0\x80"_ba << u"í\u00a0€"_s;
    QTest::newRow("truncated sequence at the end") << "ab\xc3"_ba << u"abÃ"_s;
    // The first two bytes alone would be é, but the lone \xe9 at the end makes the line invalid,
    // so they become Ã and ©.
    QTest::newRow("cut off at the end turns the whole line") << "\xc3\xa9\xe9"_ba << u"Ã©é"_s;
    QTest::newRow("one bad byte turns the whole line") << "\xc3\xa9\xff!"_ba << u"Ã©ÿ!"_s;
    // A byte order mark stays in the text as U+FEFF; dropping it would lose three bytes on saving.
    QTest::newRow("bom kept") << "\xef\xbb\xbf#"_ba << u"\ufeff#"_s;
    // The length is given because a QByteArray built from a plain C string would end at the NUL.
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString(u"a\0b"_s);
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestM3u::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    bool cp1252 = false;
    QCOMPARE(decodePlaylistLine(bytes, &cp1252), text);
    // The flag is true exactly when the bytes are not valid UTF-8, so plain ASCII and the empty
    // line give false.
    QCOMPARE(cp1252, !bytes.isValidUtf8());
    // Encoded the way it was read, the text gives the same bytes back.
    QCOMPARE(encodePlaylistLine(text, cp1252), bytes);
}

void TestM3u::split_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("lines");
    // Empty input has no lines at all, not one empty line.
    QTest::newRow("empty") << ""_ba << QByteArrayList();
    QTest::newRow("no line end") << QByteArray("a") << QByteArrayList{"a"};
    QTest::newRow("lf") << QByteArray("a\nb\n") << QByteArrayList{"a", "b"};
    QTest::newRow("cr lf") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
    // A line end closes a line and does not open another: the second CR LF closes an empty line,
    // and nothing follows it.
    QTest::newRow("blank last line") << QByteArray("a\r\n\r\n") << QByteArrayList{"a", ""};
    // Only LF ends a line. A CR is dropped wherever it stands, so "a" and "b" join.
    QTest::newRow("lone cr dropped") << QByteArray("a\rb\r\nc") << QByteArrayList{"ab", "c"};
    QTest::newRow("cr before cr lf") << QByteArray("a\r\r\nb") << QByteArrayList{"a", "b"};
    QTest::newRow("cr at the end") << QByteArray("a\r") << QByteArrayList{"a"};
    QTest::newRow("ctrl-z first") << QByteArray("\x1a" "a") << QByteArrayList();
    // A Ctrl-Z at the start of a line ends the whole text, so "c" is never reached.
    QTest::newRow("ctrl-z at a line start") << QByteArray("a\n\x1a" "b\nc") << QByteArrayList{"a"};
    // Inside a line Ctrl-Z ends only that line's text: "junk" is skipped up to the LF, and reading
    // goes on with "b".
    QTest::newRow("ctrl-z inside, rest of line skipped") << QByteArray("a\x1ajunk\nb") << QByteArrayList{"a", "b"};
    // Skipping "j" stops at the second Ctrl-Z, which then stands at the start of the next line and
    // ends the text there.
    QTest::newRow("ctrl-z inside, skip stops at ctrl-z") << QByteArray("a\x1aj\x1a" "b\nc") << QByteArrayList{"a"};
    // The dropped CR still counts as the beginning of a line, so the Ctrl-Z after it is inside the
    // line: an empty line results, "a" is skipped and "b" follows.
    QTest::newRow("ctrl-z after a lone cr") << QByteArray("\r\x1a" "a\nb") << QByteArrayList{"", "b"};
    QTest::newRow("ctrl-z ends the last line") << QByteArray("a\x1a") << QByteArrayList{"a"};
}

void TestM3u::split()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, lines);
    QCOMPARE(splitPlaylistLines(text), lines);
}

void TestM3u::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerOk");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("paths");
    // The well-formed base that many rows change in one spot, so a row shows the effect of that
    // change alone.
    const QByteArray two = "#EXTM3U\r\n#EXTINF:215,Song.mp3\r\n/m/Song.mp3\r\n"
                           "#EXTINF:187,Other title\r\n/m/Other.mp3\r\n"_ba;
    const QStringList twoTitles{"Song.mp3", "Other title"};
    const QStringList twoPaths{"/m/Song.mp3", "/m/Other.mp3"};
    QTest::newRow("two entries") << two << true << twoTitles << twoPaths;
    // Works on a copy, since replace changes the array in place and later rows need the original.
    QTest::newRow("lf reads like cr lf") << QByteArray(two).replace("\r\n", "\n") << true << twoTitles << twoPaths;
    QTest::newRow("no line end after the last path") << two.chopped(2) << true << twoTitles << twoPaths;
    QTest::newRow("empty file") << QByteArray() << false << QStringList() << QStringList();
    // The header has to match exactly, including case and spaces. When it does not, no entries are
    // returned, even though valid pairs follow.
    QTest::newRow("lower-case header") << QByteArray(two).replace("#EXTM3U", "#extm3u") << false
                                       << QStringList() << QStringList();
    QTest::newRow("header with trailing space") << QByteArray(two).replace("#EXTM3U", "#EXTM3U ") << false
                                                << QStringList() << QStringList();
    // The mark's three bytes stand before the #, so the first line is no longer the header.
    QTest::newRow("utf-8 bom") << "\xef\xbb\xbf"_ba + two << false << QStringList() << QStringList();
    QTest::newRow("ctrl-z before the header") << "\x1a"_ba + two << false << QStringList() << QStringList();
    QTest::newRow("header alone") << "#EXTM3U\r\n"_ba << true << QStringList() << QStringList();
    QTest::newRow("header, no line end") << "#EXTM3U"_ba << true << QStringList() << QStringList();
    QTest::newRow("header with lone cr") << "#EXT\rM3U\r\n#EXTINF:1,a\r\n/a\r\n"_ba << true
                                         << QStringList{"a"} << QStringList{"/a"};
    // Lines after the header are paired by position. A title without a following line still makes
    // an entry, with an empty path.
    QTest::newRow("one line after the header") << "#EXTM3U\r\nA\r\n"_ba << true << QStringList{"A"}
                                               << QStringList{""};
    QTest::newRow("odd line count") << two + "#EXTINF:3,Third\r\n" << true
                                    << twoTitles + QStringList{"Third"} << twoPaths + QStringList{""};
    // A blank line at the end is a title line like the others, so it adds an entry with both parts
    // empty.
    QTest::newRow("trailing blank line") << two + "\r\n" << true << twoTitles + QStringList{""}
                                         << twoPaths + QStringList{""};
    // The blank line takes the place of a title and shifts the pairs after it: "#EXTINF:2,b"
    // becomes its path, and "/b" becomes a title with no path.
    QTest::newRow("blank line in the middle")
        << "#EXTM3U\r\n#EXTINF:1,a\r\n/a\r\n\r\n#EXTINF:2,b\r\n/b\r\n"_ba << true
        << QStringList{"a", "", "/b"} << QStringList{"/a", "#EXTINF:2,b", ""};
    QTest::newRow("lone cr inside lines") << "#EXTM3U\r\n#EXTINF:1,a\rb\r\n/x\ry.mp3\r\n"_ba << true
                                          << QStringList{"ab"} << QStringList{"/xy.mp3"};
    QTest::newRow("ctrl-z after the last line") << two + "\x1a#EXTINF:3,c\r\n/c\r\n" << true << twoTitles
                                                << twoPaths;
    QTest::newRow("ctrl-z inside a line") << "#EXTM3U\r\n#EXTINF:1,a\x1ajunk\r\n/a\r\n"_ba << true
                                          << QStringList{"a"} << QStringList{"/a"};
    // The title ends at the first Ctrl-Z; the second one stands where the path line would begin
    // and ends the file, so the path is empty.
    QTest::newRow("ctrl-z twice inside a line") << "#EXTM3U\r\n#EXTINF:1,a\x1aj\x1a\r\n/a\r\n"_ba << true
                                                << QStringList{"a"} << QStringList{""};
    QTest::newRow("ctrl-z after the header text") << "#EXTM3U\x1a\r\n#EXTINF:1,a\r\n/a\r\n"_ba << true
                                                  << QStringList{"a"} << QStringList{"/a"};
    // Without a comma the whole line serves as the title.
    QTest::newRow("no comma") << "#EXTM3U\r\n#EXTINF:215\r\n/a\r\n"_ba << true << QStringList{"#EXTINF:215"}
                              << QStringList{"/a"};
    QTest::newRow("leading space kept") << "#EXTM3U\r\n#EXTINF:215, Song\r\n/a\r\n"_ba << true
                                        << QStringList{" Song"} << QStringList{"/a"};
    // Only the first comma separates, so later ones belong to the title.
    QTest::newRow("title after the first comma")
        << "#EXTM3U\r\n#EXTINF:215,Artist - Song, Live\r\n/a\r\n"_ba << true
        << QStringList{"Artist - Song, Live"} << QStringList{"/a"};
    // The text before the comma is not checked, not even for "#EXTINF:".
    QTest::newRow("any first line") << "#EXTM3U\r\nnot info,T\r\n/a\r\n"_ba << true << QStringList{"T"}
                                    << QStringList{"/a"};
    QTest::newRow("path kept exactly") << "#EXTM3U\r\n#EXTINF:1,a\r\n/m/ x .mp3 \r\n"_ba << true
                                       << QStringList{"a"} << QStringList{"/m/ x .mp3 "};
}

void TestM3u::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, headerOk);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, paths);
    const M3uContent content = parseM3u(bytes);
    QCOMPARE(content.headerOk, headerOk);
    // Gathered into lists first, so one comparison covers number, order and text of the entries.
    QStringList gotTitles;
    QStringList gotPaths;
    for (const M3uEntry &e : content.entries) {
        gotTitles.append(e.title);
        gotPaths.append(e.path);
    }
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotPaths, paths);
}

// Parsing neither cleans, decodes nor resolves a path; what it opens is decided later, when the
// playlist's folder is known.
void TestM3u::pathLinesKeptAsWritten_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("relative") << "songs/a.mp3";
    QTest::newRow("dot") << "./a.mp3";
    QTest::newRow("parent") << "../x/a.mp3";
    QTest::newRow("absolute, not cleaned") << "/m//a/../b.mp3";
    QTest::newRow("drive letter and backslashes") << "D:\\Music\\Song.mp3";
    QTest::newRow("file uri") << "file:///tmp/a%20b.mp3";
    QTest::newRow("file uri, upper-case scheme") << "FILE:///m/x.mp3";
    QTest::newRow("spaces around") << "  songs/a.mp3 ";
    QTest::newRow("empty") << "";
}

void TestM3u::pathLinesKeptAsWritten()
{
    QFETCH(QString, line);
    const M3uContent content = parseM3u("#EXTM3U\r\n#EXTINF:1,t\r\n" + line.toUtf8() + "\r\n");
    // One entry even for the empty path, as the title line alone is enough to make it.
    QCOMPARE(content.entries.size(), 1);
    QCOMPARE(content.entries.at(0).path, line);
    QVERIFY(content.folder.isEmpty()); // only a file read has a folder
}

void TestM3u::windows1252Titles()
{
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:200,Caf\xe9 \x96 Fran\xe7" "ais\r\n/muzic/\xe9t\xe9.mp3\r\n"
                             "#EXTINF:10,\x8a" "ti\xfe\r\n/muzic/b.mp3\r\n"_ba;
    const M3uContent content = parseM3u(bytes);
    QVERIFY(content.headerOk);
    // The flags follow the lines: the second path is pure ASCII, so its flag is false although its
    // title needed Windows-1252.
    QCOMPARE(content.entries, (QList<M3uEntry>{{u"Café – Français"_s, u"/muzic/été.mp3"_s, {true, true}},
                                               {u"Štiþ"_s, u"/muzic/b.mp3"_s, {true, false}}}));
}

void TestM3u::encodingDecidedPerLine()
{
    // One stray Windows-1252 byte changes its own line only; UTF-8 lines around it stay UTF-8.
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:1,\xc8\x99i \xc3\xa9\r\n/m/\xc8\x99.mp3\r\n"
                             "#EXTINF:2,Caf\xe9\r\n/m/\xc3\xa9t\xc3\xa9.mp3\r\n"
                             "#EXTINF:3,\xe2\x82\xac\r\n/m/\x80.mp3\r\n"_ba;
    const M3uContent content = parseM3u(bytes);
    // The third entry shows the same € read in two ways: \xe2\x82\xac in the title is UTF-8, while
    // the lone \x80 in the path is Windows-1252, so only the path's flag is set.
    QCOMPARE(content.entries, (QList<M3uEntry>{{u"și é"_s, u"/m/ș.mp3"_s, {false, false}},
                                               {u"Café"_s, u"/m/été.mp3"_s, {true, false}},
                                               {u"€"_s, u"/m/€.mp3"_s, {false, true}}}));
    // Only the title decides for its line: the length before it is written anew on saving.
    const M3uContent odd = parseM3u("#EXTM3U\r\n#EXTINF:\xe9,\xc3\xa9\r\n/a\r\n"_ba);
    // The \xe9 stands before the comma, outside the title. Had the whole line been judged, é would
    // have been read as Ã©.
    QCOMPARE(odd.entries, (QList<M3uEntry>{{u"é"_s, u"/a"_s, {false, false}}}));
}

void TestM3u::format()
{
    // Records the rows asked for, to show that the length is requested once per row and in order.
    QList<qsizetype> asked;
    const auto seconds = [&asked](qsizetype row) {
        asked.append(row);
        return row == 0 ? 215 : -1;
    };
    const QByteArray bytes = formatM3u({u"Song.mp3"_s, u"Other, şi"_s}, {u"/m/Song.mp3"_s, u"/m/Other.mp3"_s}, {},
                                       seconds);
    // The value for the second row, -1, is written as it is; the empty codec list makes both rows
    // UTF-8.
    QCOMPARE(bytes, "#EXTM3U\r\n#EXTINF:215,Song.mp3\r\n/m/Song.mp3\r\n"
                    "#EXTINF:-1,Other, \xc5\x9fi\r\n/m/Other.mp3\r\n"_ba);
    QCOMPARE(asked, (QList<qsizetype>{0, 1}));
    // No rows still give a valid file, the header alone.
    QCOMPARE(formatM3u({}, {}, {}, seconds), "#EXTM3U\r\n"_ba);

    // Rows read as Windows-1252 go back as Windows-1252; the rest as UTF-8.
    const QByteArray mixed = formatM3u({u"Café"_s, u"Café"_s}, {u"/m/été.mp3"_s, u"/m/€.mp3"_s},
                                       {{true, false}}, [](qsizetype) { return 1; });
    // The codec list has one element for two rows, and the row beyond its end is written as UTF-8.
    // In the first row the title becomes \xe9 while the path keeps the two-byte \xc3\xa9, as the
    // flags are separate.
    QCOMPARE(mixed, "#EXTM3U\r\n#EXTINF:1,Caf\xe9\r\n/m/\xc3\xa9t\xc3\xa9.mp3\r\n"
                    "#EXTINF:1,Caf\xc3\xa9\r\n/m/\xe2\x82\xac.mp3\r\n"_ba);
}

void TestM3u::roundTrip()
{
    // Chosen for what could break the pairing: commas inside and at the end of titles, a leading
    // space, an empty title and, below, an empty path.
    const QStringList titles{u"Artist - Song, Live"_s, u"Şarkı, çok güzel"_s, u""_s, u" lead,"_s, u"€ ™"_s};
    const QStringList paths{u"/m/a.mp3"_s, u"/m/ş é/b.mp3"_s, u"/m/c.mp3"_s, u""_s, u"/m/d,e.mp3"_s};
    const QByteArray bytes = formatM3u(titles, paths, {}, [](qsizetype) { return 7; });
    const M3uContent content = parseM3u(bytes);
    QVERIFY(content.headerOk);
    // Compared first, so the loop does not index past the end of a shorter result.
    QCOMPARE(content.entries.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QCOMPARE(content.entries.at(i).title, titles.at(i));
        QCOMPARE(content.entries.at(i).path, paths.at(i));
    }
}

void TestM3u::readAndSaveKeepsTheBytes_data()
{
    // Files as other players write them; every length is 7, as the save below writes it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("relative, drive letter, file uri")
        << "#EXTM3U\r\n#EXTINF:7,a\r\nsongs/a.mp3\r\n#EXTINF:7,x\r\nD:\\x.mp3\r\n"
           "#EXTINF:7,u\r\nfile:///m/a%20b.mp3\r\n"_ba;
    // Covers bytes that are easily lost: the unassigned \x81, \x9f next to a backslash, a title
    // made only of a byte order mark, and a path of the single byte \xff.
    QTest::newRow("windows-1252 lines among utf-8 ones")
        << "#EXTM3U\r\n#EXTINF:7,Caf\xe9 \x80\x81\r\n..\\M\xfcsik\\\x9f.mp3\r\n"
           "#EXTINF:7,\xc8\x99i\r\n/m/\xc8\x99.mp3\r\n#EXTINF:7,\xef\xbb\xbf\r\n\xff\r\n"_ba;
    QTest::newRow("odd line count, empty path") << "#EXTM3U\r\n#EXTINF:7,last\r\n\r\n"_ba;
    // The length 31 is counted by hand, 9 for the header line, 15 for the title line and 7 for the
    // path line, because the text holds a NUL. It has to be changed together with the text.
    QTest::newRow("spaces and NUL kept") << QByteArray("#EXTM3U\r\n#EXTINF:7, t \r\n a\0b \r\n", 31);
}

void TestM3u::readAndSaveKeepsTheBytes()
{
    QFETCH(QByteArray, bytes);
    const M3uContent content = parseM3u(bytes);
    QStringList titles;
    QStringList paths;
    QList<EntryCodec> codecs;
    for (const M3uEntry &e : content.entries) {
        titles.append(e.title);
        paths.append(e.path);
        codecs.append(e.codec);
    }
    // The codecs must be passed along: without them \xe9 would be saved as the UTF-8 pair \xc3\xa9
    // and the bytes would differ.
    QCOMPARE(formatM3u(titles, paths, codecs, [](qsizetype) { return 7; }), bytes);
}

void TestM3u::lineBreaksInsideRows()
{
    // Linux file names may hold line breaks; they must not cut the file into other pairs. The
    // path goes as a file:// URI (which opens as the same file: tst_files).
    const QStringList titles{u"two\nlines"_s, u"cr\r, z\x1a"_s, u"plain"_s};
    const QStringList paths{u"/m/two\nlines.mp3"_s, u"/m/cr\r z\x1a%.mp3"_s, u"/m/plain.mp3"_s};
    const M3uContent content = parseM3u(formatM3u(titles, paths, {}, [](qsizetype) { return 1; }));
    // In titles a line break or Ctrl-Z becomes a space, which cannot be undone on reading. In
    // paths they are percent-encoded, and so are the space and the percent sign itself: \r is %0D,
    // \x1a is %1A and % is %25. The ordinary third path is not turned into a URI.
    QCOMPARE(content.entries, (QList<M3uEntry>{{u"two lines"_s, u"file:///m/two%0Alines.mp3"_s},
                                               {u"cr , z "_s, u"file:///m/cr%0D%20z%1A%25.mp3"_s},
                                               {u"plain"_s, paths.at(2)}}));
}

void TestM3u::hugeLine()
{
    // Ten mebibytes in one line, to catch work that grows with the square of the line's length.
    const QByteArray title(10 * 1024 * 1024, 'a');
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:1," + title + "\r\n/p.mp3\r\n";
    QElapsedTimer timer;
    // The clock starts after the input is built, so only parsing is measured.
    timer.start();
    const M3uContent content = parseM3u(bytes);
    const qint64 ms = timer.elapsed();
    QCOMPARE(content.entries.size(), 1);
    QCOMPARE(content.entries.at(0).title.size(), title.size());
    QCOMPARE(content.entries.at(0).path, u"/p.mp3"_s);
    QVERIFY2(ms < kLinearBoundMs, qPrintable(QString::number(ms)));
}

void TestM3u::millionLines()
{
    QByteArray bytes = "#EXTM3U\r\n"_ba;
    bytes.reserve(12 * 1000000);
    // Makes 999999 lines: odd numbers are title lines, and even ones are paths such as "s/2".
    for (int i = 1; i < 1000000; ++i)
        bytes += (i % 2 ? "#EXTINF:1,t" : "s/") + QByteArray::number(i) + "\r\n";
    QElapsedTimer timer;
    timer.start();
    const M3uContent content = parseM3u(bytes);
    const qint64 ms = timer.elapsed();
    // 499999 full pairs and one last title, t999999, whose path line is missing, which gives
    // 500000 entries.
    QCOMPARE(content.entries.size(), 500000);
    QCOMPARE(content.entries.at(0), (M3uEntry{u"t1"_s, u"s/2"_s}));
    QCOMPARE(content.entries.last(), (M3uEntry{u"t999999"_s, QString()}));
    QVERIFY2(ms < kLinearBoundMs, qPrintable(QString::number(ms)));
}

void TestM3u::garbage()
{
    // Random bytes: mostly invalid UTF-8, NULs, stray CRs and Ctrl-Zs. Only sanity is asked.
    QRandomGenerator rng(1234);
    // Left uninitialised because the loop below sets every byte. The generator has a fixed seed,
    // so each run sees the same noise and a failure can be repeated.
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    for (char &c : noise)
        c = char(rng.bounded(256));
    QVERIFY(!parseM3u(noise).headerOk);

    // Ctrl-Z is replaced here because one at the start of a line would end the parse early and
    // leave most of the noise unread.
    const M3uContent content = parseM3u("#EXTM3U\r\n"_ba + noise.replace('\x1a', 'z'));
    QVERIFY(content.headerOk);
    QVERIFY(!content.entries.isEmpty());
    for (const M3uEntry &e : content.entries) {
        // Splitting cuts at LF and drops CR, so neither may turn up in a title or a path, whatever
        // the bytes were.
        QVERIFY(!e.title.contains(QLatin1Char('\n')) && !e.title.contains(QLatin1Char('\r')));
        QVERIFY(!e.path.contains(QLatin1Char('\n')) && !e.path.contains(QLatin1Char('\r')));
    }

    // A NUL is an ordinary character in titles and paths. The lengths 30 and 10 are counted by
    // hand, since a C string would end at the NUL.
    const M3uContent nul = parseM3u(QByteArray("#EXTM3U\r\n#EXTINF:1,a\0b\r\n/p\0q\r\n", 30));
    QCOMPARE(nul.entries, (QList<M3uEntry>{{QString(u"a\0b"_s), QString(u"/p\0q"_s)}}));
    // A NUL after the header text makes it a different line, so the header is refused.
    QVERIFY(!parseM3u(QByteArray("#EXTM3U\0\r\n", 10)).headerOk);
}

// Provides main for a test without a GUI; the included moc file holds the meta-object through
// which Qt Test finds the slots.
QTEST_GUILESS_MAIN(TestM3u)
#include "tst_m3u.moc"
