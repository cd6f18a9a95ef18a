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

class TestM3u : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void split_data();
    void split();
    void parse_data();
    void parse();
    void resolvePaths_data();
    void resolvePaths();
    void windows1252Titles();
    void format();
    void roundTrip();
    void lineBreaksInsideRows();
    void hugeLine();
    void millionLines();
    void garbage();
};

void TestM3u::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << "#EXTM3U"_ba << u"#EXTM3U"_s;
    QTest::newRow("utf-8") << "\xc5\x9fi \xc3\xa9"_ba << u"şi é"_s;
    QTest::newRow("cp1252 letters") << "Caf\xe9 Fran\xe7" "ais"_ba << u"Café Français"_s;
    QTest::newRow("cp1252 0x80-0x9f") << "\x80\x8a\x96\x99\x9f"_ba << u"€Š–™Ÿ"_s;
    QTest::newRow("cp1252 unassigned") << "\x81\x8d\x8f\x90\x9d"_ba << u"\u0081\u008d\u008f\u0090\u009d"_s;
    QTest::newRow("overlong utf-8") << "\xc0\xaf"_ba << u"À¯"_s;
    QTest::newRow("utf-8 surrogate") << "\xed\xa0\x80"_ba << u"í\u00a0€"_s;
    QTest::newRow("truncated sequence at the end") << "ab\xc3"_ba << u"abÃ"_s;
    QTest::newRow("cut off at the end turns the whole text") << "\xc3\xa9\xe9"_ba << u"Ã©é"_s;
    QTest::newRow("one bad byte turns the whole text") << "\xc3\xa9\xff!"_ba << u"Ã©ÿ!"_s;
    QTest::newRow("bom kept") << "\xef\xbb\xbf#"_ba << u"\ufeff#"_s;
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString(u"a\0b"_s);
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestM3u::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodePlaylistText(bytes), text);
}

void TestM3u::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("no line end") << "a" << QStringList{"a"};
    QTest::newRow("lf") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("cr lf") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("blank last line") << "a\r\n\r\n" << QStringList{"a", ""};
    QTest::newRow("lone cr dropped") << "a\rb\r\nc" << QStringList{"ab", "c"};
    QTest::newRow("cr before cr lf") << "a\r\r\nb" << QStringList{"a", "b"};
    QTest::newRow("cr at the end") << "a\r" << QStringList{"a"};
    QTest::newRow("ctrl-z first") << "\x1a" "a" << QStringList();
    QTest::newRow("ctrl-z at a line start") << "a\n\x1a" "b\nc" << QStringList{"a"};
    QTest::newRow("ctrl-z inside, rest of line skipped") << "a\x1ajunk\nb" << QStringList{"a", "b"};
    QTest::newRow("ctrl-z inside, skip stops at ctrl-z") << "a\x1aj\x1a" "b\nc" << QStringList{"a"};
    QTest::newRow("ctrl-z after a lone cr") << "\r\x1a" "a\nb" << QStringList{"", "b"};
    QTest::newRow("ctrl-z ends the last line") << "a\x1a" << QStringList{"a"};
}

void TestM3u::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(splitPlaylistLines(text), lines);
}

void TestM3u::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerOk");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("paths");
    const QByteArray two = "#EXTM3U\r\n#EXTINF:215,Song.mp3\r\n/m/Song.mp3\r\n"
                           "#EXTINF:187,Other title\r\n/m/Other.mp3\r\n"_ba;
    const QStringList twoTitles{"Song.mp3", "Other title"};
    const QStringList twoPaths{"/m/Song.mp3", "/m/Other.mp3"};
    QTest::newRow("two entries") << two << true << twoTitles << twoPaths;
    QTest::newRow("lf reads like cr lf") << QByteArray(two).replace("\r\n", "\n") << true << twoTitles << twoPaths;
    QTest::newRow("no line end after the last path") << two.chopped(2) << true << twoTitles << twoPaths;
    QTest::newRow("empty file") << QByteArray() << false << QStringList() << QStringList();
    QTest::newRow("lower-case header") << QByteArray(two).replace("#EXTM3U", "#extm3u") << false
                                       << QStringList() << QStringList();
    QTest::newRow("header with trailing space") << QByteArray(two).replace("#EXTM3U", "#EXTM3U ") << false
                                                << QStringList() << QStringList();
    QTest::newRow("utf-8 bom") << "\xef\xbb\xbf"_ba + two << false << QStringList() << QStringList();
    QTest::newRow("ctrl-z before the header") << "\x1a"_ba + two << false << QStringList() << QStringList();
    QTest::newRow("header alone") << "#EXTM3U\r\n"_ba << true << QStringList() << QStringList();
    QTest::newRow("header, no line end") << "#EXTM3U"_ba << true << QStringList() << QStringList();
    QTest::newRow("header with lone cr") << "#EXT\rM3U\r\n#EXTINF:1,a\r\n/a\r\n"_ba << true
                                         << QStringList{"a"} << QStringList{"/a"};
    QTest::newRow("one line after the header") << "#EXTM3U\r\nA\r\n"_ba << true << QStringList{"A"}
                                               << QStringList{""};
    QTest::newRow("odd line count") << two + "#EXTINF:3,Third\r\n" << true
                                    << twoTitles + QStringList{"Third"} << twoPaths + QStringList{""};
    QTest::newRow("trailing blank line") << two + "\r\n" << true << twoTitles + QStringList{""}
                                         << twoPaths + QStringList{""};
    QTest::newRow("blank line in the middle")
        << "#EXTM3U\r\n#EXTINF:1,a\r\n/a\r\n\r\n#EXTINF:2,b\r\n/b\r\n"_ba << true
        << QStringList{"a", "", "/b"} << QStringList{"/a", "#EXTINF:2,b", ""};
    QTest::newRow("lone cr inside lines") << "#EXTM3U\r\n#EXTINF:1,a\rb\r\n/x\ry.mp3\r\n"_ba << true
                                          << QStringList{"ab"} << QStringList{"/xy.mp3"};
    QTest::newRow("ctrl-z after the last line") << two + "\x1a#EXTINF:3,c\r\n/c\r\n" << true << twoTitles
                                                << twoPaths;
    QTest::newRow("ctrl-z inside a line") << "#EXTM3U\r\n#EXTINF:1,a\x1ajunk\r\n/a\r\n"_ba << true
                                          << QStringList{"a"} << QStringList{"/a"};
    QTest::newRow("ctrl-z twice inside a line") << "#EXTM3U\r\n#EXTINF:1,a\x1aj\x1a\r\n/a\r\n"_ba << true
                                                << QStringList{"a"} << QStringList{""};
    QTest::newRow("ctrl-z after the header text") << "#EXTM3U\x1a\r\n#EXTINF:1,a\r\n/a\r\n"_ba << true
                                                  << QStringList{"a"} << QStringList{"/a"};
    QTest::newRow("no comma") << "#EXTM3U\r\n#EXTINF:215\r\n/a\r\n"_ba << true << QStringList{"#EXTINF:215"}
                              << QStringList{"/a"};
    QTest::newRow("leading space kept") << "#EXTM3U\r\n#EXTINF:215, Song\r\n/a\r\n"_ba << true
                                        << QStringList{" Song"} << QStringList{"/a"};
    QTest::newRow("title after the first comma")
        << "#EXTM3U\r\n#EXTINF:215,Artist - Song, Live\r\n/a\r\n"_ba << true
        << QStringList{"Artist - Song, Live"} << QStringList{"/a"};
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
    // No base folder: the cases above are about the text rules, not about resolving paths.
    const M3uContent content = parseM3u(bytes, QString());
    QCOMPARE(content.headerOk, headerOk);
    QStringList gotTitles;
    QStringList gotPaths;
    for (const M3uEntry &e : content.entries) {
        gotTitles.append(e.title);
        gotPaths.append(e.path);
    }
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotPaths, paths);
}

void TestM3u::resolvePaths_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("baseDir");
    QTest::addColumn<QString>("path");
    QTest::newRow("relative") << "songs/a.mp3" << "/lists" << "/lists/songs/a.mp3";
    QTest::newRow("dot") << "./a.mp3" << "/lists" << "/lists/a.mp3";
    QTest::newRow("parent") << "../x/a.mp3" << "/lists/sub" << "/lists/x/a.mp3";
    QTest::newRow("no base folder") << "songs/a.mp3" << "" << "songs/a.mp3";
    QTest::newRow("absolute kept as written") << "/m//a/../b.mp3" << "/lists" << "/m//a/../b.mp3";
    QTest::newRow("empty kept") << "" << "/lists" << "";
    QTest::newRow("file uri") << "file:///tmp/a%20b.mp3" << "/lists" << "/tmp/a b.mp3";
    QTest::newRow("file uri, utf-8 escapes") << "file:///m/%C5%9F%C3%A9.mp3" << "/lists" << u"/m/şé.mp3"_s;
    QTest::newRow("file uri, upper-case scheme") << "FILE:///m/x.mp3" << "/lists" << "/m/x.mp3";
    QTest::newRow("file uri without base folder") << "file:///m/x.mp3" << "" << "/m/x.mp3";
}

void TestM3u::resolvePaths()
{
    QFETCH(QString, line);
    QFETCH(QString, baseDir);
    QFETCH(QString, path);
    const M3uContent content = parseM3u("#EXTM3U\r\n#EXTINF:1,t\r\n" + line.toUtf8() + "\r\n", baseDir);
    QCOMPARE(content.entries.size(), 1);
    QCOMPARE(content.entries.at(0).path, path);
}

void TestM3u::windows1252Titles()
{
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:200,Caf\xe9 \x96 Fran\xe7" "ais\r\n/muzic/\xe9t\xe9.mp3\r\n"
                             "#EXTINF:10,\x8a" "ti\xfe\r\n/muzic/b.mp3\r\n"_ba;
    const M3uContent content = parseM3u(bytes, u"/lists"_s);
    QVERIFY(content.headerOk);
    QCOMPARE(content.entries, (QList<M3uEntry>{{u"Café – Français"_s, u"/muzic/été.mp3"_s},
                                               {u"Štiþ"_s, u"/muzic/b.mp3"_s}}));
}

void TestM3u::format()
{
    QStringList asked;
    const auto seconds = [&asked](const QString &path) {
        asked.append(path);
        return path.endsWith(u"Song.mp3"_s) ? 215 : -1;
    };
    const QByteArray bytes = formatM3u({u"Song.mp3"_s, u"Other, şi"_s}, {u"/m/Song.mp3"_s, u"/m/Other.mp3"_s},
                                       seconds);
    QCOMPARE(bytes, "#EXTM3U\r\n#EXTINF:215,Song.mp3\r\n/m/Song.mp3\r\n"
                    "#EXTINF:-1,Other, \xc5\x9fi\r\n/m/Other.mp3\r\n"_ba);
    QCOMPARE(asked, (QStringList{u"/m/Song.mp3"_s, u"/m/Other.mp3"_s}));
    QCOMPARE(formatM3u({}, {}, seconds), "#EXTM3U\r\n"_ba);
}

void TestM3u::roundTrip()
{
    const QStringList titles{u"Artist - Song, Live"_s, u"Şarkı, çok güzel"_s, u""_s, u" lead,"_s, u"€ ™"_s};
    const QStringList paths{u"/m/a.mp3"_s, u"/m/ş é/b.mp3"_s, u"/m/c.mp3"_s, u""_s, u"/m/d,e.mp3"_s};
    const QByteArray bytes = formatM3u(titles, paths, [](const QString &) { return 7; });
    const M3uContent content = parseM3u(bytes, u"/elsewhere"_s);
    QVERIFY(content.headerOk);
    QCOMPARE(content.entries.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QCOMPARE(content.entries.at(i).title, titles.at(i));
        QCOMPARE(content.entries.at(i).path, paths.at(i));
    }
}

void TestM3u::lineBreaksInsideRows()
{
    // Linux file names may hold line breaks; they must not cut the file into other pairs.
    const QStringList titles{u"two\nlines"_s, u"cr\r, z\x1a"_s, u"plain"_s};
    const QStringList paths{u"/m/two\nlines.mp3"_s, u"/m/cr\r z\x1a%.mp3"_s, u"/m/plain.mp3"_s};
    const M3uContent content = parseM3u(formatM3u(titles, paths, [](const QString &) { return 1; }), QString());
    QCOMPARE(content.entries, (QList<M3uEntry>{{u"two lines"_s, paths.at(0)},
                                               {u"cr , z "_s, paths.at(1)},
                                               {u"plain"_s, paths.at(2)}}));
}

void TestM3u::hugeLine()
{
    const QByteArray title(10 * 1024 * 1024, 'a');
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:1," + title + "\r\n/p.mp3\r\n";
    QElapsedTimer timer;
    timer.start();
    const M3uContent content = parseM3u(bytes, u"/lists"_s);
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
    for (int i = 1; i < 1000000; ++i)
        bytes += (i % 2 ? "#EXTINF:1,t" : "s/") + QByteArray::number(i) + "\r\n";
    QElapsedTimer timer;
    timer.start();
    const M3uContent content = parseM3u(bytes, u"/lists"_s);
    const qint64 ms = timer.elapsed();
    QCOMPARE(content.entries.size(), 500000);
    QCOMPARE(content.entries.at(0), (M3uEntry{u"t1"_s, u"/lists/s/2"_s}));
    QCOMPARE(content.entries.last(), (M3uEntry{u"t999999"_s, QString()}));
    QVERIFY2(ms < kLinearBoundMs, qPrintable(QString::number(ms)));
}

void TestM3u::garbage()
{
    // Random bytes: mostly invalid UTF-8, NULs, stray CRs and Ctrl-Zs. Only sanity is asked.
    QRandomGenerator rng(1234);
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    for (char &c : noise)
        c = char(rng.bounded(256));
    QVERIFY(!parseM3u(noise, u"/lists"_s).headerOk);

    const M3uContent content = parseM3u("#EXTM3U\r\n"_ba + noise.replace('\x1a', 'z'), u"/lists"_s);
    QVERIFY(content.headerOk);
    QVERIFY(!content.entries.isEmpty());
    for (const M3uEntry &e : content.entries) {
        QVERIFY(!e.title.contains(QLatin1Char('\n')) && !e.title.contains(QLatin1Char('\r')));
        QVERIFY(!e.path.contains(QLatin1Char('\n')) && !e.path.contains(QLatin1Char('\r')));
    }

    const M3uContent nul = parseM3u(QByteArray("#EXTM3U\r\n#EXTINF:1,a\0b\r\n/p\0q\r\n", 30), QString());
    QCOMPARE(nul.entries, (QList<M3uEntry>{{QString(u"a\0b"_s), QString(u"/p\0q"_s)}}));
    QVERIFY(!parseM3u(QByteArray("#EXTM3U\0\r\n", 10), QString()).headerOk);
}

QTEST_GUILESS_MAIN(TestM3u)
#include "tst_m3u.moc"
