// Path lines saved into another folder than the playlist they were read from name the same
// files from there; saved where they came from, they stay as they were.

#include "m3u.h"
#include "pathlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace Qt::StringLiterals;

class TestSavedRows : public QObject {
    Q_OBJECT
private slots:
    void rowInFolder_data();
    void rowInFolder();
    void savedAsTouchesOnlyRowsReadElsewhere();
};

void TestSavedRows::rowInFolder_data()
{
    // "T" is the scratch folder; the playlist was in T/lib/A, which holds sub/back.mp3 and a file
    // whose own name has a backslash, odd\name.mp3.
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QByteArray>("to"); // the folder saved into
    QTest::addColumn<QByteArray>("written");

    const auto add = [](const char *name, const QByteArray &row, const QByteArray &to, const QByteArray &written) {
        QTest::newRow(name) << row << to << written;
    };
    add("same folder: as it was", "sub/../x.mp3", "T/lib/A", "sub/../x.mp3");
    add("same folder, named with a trailing slash", "x.mp3", "T/lib/A/", "x.mp3");
    add("parent: relative to it", "caf\xe9.mp3", "T/lib", "A/caf\xe9.mp3");
    add("root: relative to it", "x.mp3", "/", "R/lib/A/x.mp3"); // R: T without its leading slash
    add("child: relative, song below it", "sub/x.mp3", "T/lib/A/sub", "x.mp3");
    add("child: absolute, song not below it", "caf\xe9.mp3", "T/lib/A/sub", "T/lib/A/caf\xe9.mp3");
    add("sibling: absolute", "sub/caf\xe9.mp3", "T/lib/B", "T/lib/A/sub/caf\xe9.mp3");
    add("a folder whose name starts like the song's", "x.mp3", "T/lib/A-2", "T/lib/A/x.mp3");
    add("up and out of the playlist's folder", "../up.mp3", "T/lib", "up.mp3");
    add("up, saved beside the song's folder", "../up.mp3", "T/lib/B", "T/lib/up.mp3");
    add("dot segments", "./sub/./x.mp3", "T/lib", "A/sub/x.mp3");
    add("backslashes where the song is found by them", "sub\\back.mp3", "T/lib", "A/sub/back.mp3");
    add("backslash in the song's own name", "odd\\name.mp3", "T/lib", "A/odd\\name.mp3");
    add("backslashes, song nowhere: kept", "none\\x.mp3", "T/lib", "A/none\\x.mp3");
    add("absolute: never changed", "/m/caf\xe9.mp3", "T/lib", "/m/caf\xe9.mp3");
    add("file URI: never changed", "file:///m/caf%E9.mp3", "T/lib", "file:///m/caf%E9.mp3");
    add("other URI: never changed", "http://example.org/x.mp3", "T/lib", "http://example.org/x.mp3");
    add("drive letter: never changed", "D:\\x.mp3", "T/lib", "D:\\x.mp3");
    add("rooted backslash: never changed", "\\\\server\\x.mp3", "T/lib", "\\\\server\\x.mp3");
    add("empty: never changed", "", "T/lib", "");
}

void TestSavedRows::rowInFolder()
{
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray t = QFile::encodeName(dir.path());
    QVERIFY(QDir(dir.path()).mkpath(u"lib/A/sub"_s));
    for (const char *name : {"lib/A/sub/back.mp3", "lib/A/odd\\name.mp3"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const auto expand = [&t](QByteArray s) {
        if (s.startsWith("T/"))
            s.replace(0, 1, t);
        else if (s.startsWith("R/"))
            s.replace(0, 1, t.mid(1));
        return s;
    };
    QCOMPARE(::rowInFolder(row, t + "/lib/A", expand(to)), expand(written));
}

void TestSavedRows::savedAsTouchesOnlyRowsReadElsewhere()
{
    // Rows of two playlists and one row from elsewhere, saved into the first playlist's parent.
    PathList list;
    list.append({u"caf\u00e9.mp3"_s, u"s\u0219.mp3"_s}, {{false, true}, {false, false}}, "/m/A");
    list.append(u"/m/B/added.mp3"_s);
    list.append({u"x.mp3"_s}, {{true, false}}, "/m");
    const PathList::Saved saved = list.savedAs("/m/copy.m3u");

    QCOMPARE(saved.paths.size(), 4);
    QCOMPARE(saved.codecs.size(), 4);
    QCOMPARE(encodePlaylistLine(saved.paths.at(0), saved.codecs.at(0).cp1252Path), "A/caf\xe9.mp3"_ba);
    QCOMPARE(encodePlaylistLine(saved.paths.at(1), saved.codecs.at(1).cp1252Path), "A/s\xc8\x99.mp3"_ba);
    QCOMPARE(saved.paths.mid(2), (QStringList{u"/m/B/added.mp3"_s, u"x.mp3"_s}));
    QCOMPARE(saved.codecs.at(3), (EntryCodec{true, false})); // a title keeps its encoding
    // The list itself is left as it was: its rows still name their files from their own folders.
    QCOMPARE(list.texts(), (QStringList{u"caf\u00e9.mp3"_s, u"s\u0219.mp3"_s, u"/m/B/added.mp3"_s, u"x.mp3"_s}));
    QCOMPARE(list.folderOf(0), "/m/A"_ba);

    // A row whose folder name is not UTF-8 comes out as bytes that are not either, and goes back
    // to exactly those bytes.
    PathList old;
    old.append({u"s\u0219.mp3"_s}, {{}}, "/m/vieux\xe9");
    const PathList::Saved moved = old.savedAs("/elsewhere/copy.m3u");
    QVERIFY(moved.codecs.at(0).cp1252Path);
    QCOMPARE(encodePlaylistLine(moved.paths.at(0), true), "/m/vieux\xe9/s\xc8\x99.mp3"_ba);
}

QTEST_GUILESS_MAIN(TestSavedRows)
#include "tst_savedrows.moc"
