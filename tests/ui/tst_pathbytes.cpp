// File names that are not UTF-8, for songs and for playlists: each is opened by its own bytes,
// and a save writes the path lines so that they name the same songs from where the file is.

#include "FileBytes.h"
#include "Guard.h"
#include "Windows4.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>

namespace {

bool copySong(const char *fixture, const QByteArray &to)
{
    std::error_code ec;
    return std::filesystem::copy_file(QFile::encodeName(Windows4::fixture(QLatin1String(fixture))).toStdString(),
                                      to.toStdString(), ec);
}

// writeAll for a name that QFile cannot take.
bool writeBytes(const QByteArray &file, const QByteArray &bytes)
{
    FILE *f = std::fopen(file.constData(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size());
    return std::fclose(f) == 0 && written;
}

// Plays each row in turn; the total time each showed, or "box: ..." where one was shown.
QStringList playEveryRow(ScriptedDialogs &boxes)
{
    QStringList shown;
    for (int row = 0; row < Form1->lbPlaylist->items().count(); ++row) {
        boxes.clear();
        Form1->lbPlaylist->setItemIndex(row);
        guarded(Form1, [] { Form1->playSelected(); });
        if (!boxes.shown.isEmpty())
            shown.append(QStringLiteral("box: ") + boxes.shown.first().text);
        else if (BASS_ChannelIsActive(songStream) != BASS_ACTIVE_PLAYING)
            shown.append(QStringLiteral("not playing"));
        else
            shown.append(Form1->pntotaltime->text());
    }
    return shown;
}

// Drops the files at the middle of the playlist, as a file manager does: their bytes
// percent-encoded in a URI list.
void dropFiles(const QByteArrayList &files)
{
    QByteArray list;
    for (const QByteArray &file : files)
        list += "file://" + file.toPercentEncoding("/") + "\r\n";
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), list);
    QWidget *target = Form1->lbPlaylist->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

} // namespace

class TestPathBytes : public QObject {
    Q_OBJECT

private slots:
    void pathLineOpensByItsBytesAndSavesThemBack_data();
    void pathLineOpensByItsBytesAndSavesThemBack();
    void playlistOpensByItsBytes_data();
    void playlistOpensByItsBytes();
    void saveIntoAnotherFolderKeepsEveryRow_data();
    void saveIntoAnotherFolderKeepsEveryRow();
};

void TestPathBytes::pathLineOpensByItsBytesAndSavesThemBack_data()
{
    // "T" stands for the scratch folder; the playlist is T/lists/list.m3u. The songs are
    // T/caf\xe9.mp3 and T/lists/old/caf\xe9.mp3 (a Latin-1 byte, not UTF-8) and T/ca\xc8\x99.mp3.
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("Latin-1 bytes, absolute") << QByteArray("T/caf\xe9.mp3");
    QTest::newRow("Latin-1 bytes, relative to the playlist") << QByteArray("old/caf\xe9.mp3");
    QTest::newRow("Latin-1 bytes, relative, backslash") << QByteArray("old\\caf\xe9.mp3");
    QTest::newRow("valid UTF-8") << QByteArray("T/ca\xc8\x99.mp3");
    QTest::newRow("file URI with %E9") << QByteArray("file://T/caf%E9.mp3");
    QTest::newRow("file URI with %E9, upper-case scheme") << QByteArray("FILE://T/caf%E9.mp3");
}

void TestPathBytes::pathLineOpensByItsBytesAndSavesThemBack()
{
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto removed = qScopeGuard([&dir] { removeTree(dir.path()); });
    const QByteArray t = QFile::encodeName(dir.path());
    line.replace("T/", t + '/');
    QVERIFY(QDir(dir.path()).mkpath("lists/old"));
    for (const QByteArray &song : {t + "/caf\xe9.mp3", t + "/lists/old/caf\xe9.mp3", t + "/ca\xc8\x99.mp3"})
        QVERIFY(copySong("short1.mp3", song));
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:1,Caf\xe9\r\n" + line + "\r\n";
    const QString list = dir.filePath("lists/list.m3u");
    QVERIFY(writeAll(list, bytes));

    Windows4 w;
    Form1->loadPlaylist(list);
    QCOMPARE(Form1->lbPlaylist->items().texts(), QStringList{QString::fromUtf8("Café")});
    Form1->lbPlaylist->setItemIndex(0);
    emit Form1->lbPlaylist->dblClicked();
    QVERIFY(w.boxes.shown.isEmpty());
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:01"));

    // Saved beside the playlist it came from: every byte as read, the length read from the file too.
    const QString saved = dir.filePath("lists/saved.m3u");
    Form1->writePlaylist(saved);
    QCOMPARE(readAll(saved), bytes);
}

void TestPathBytes::playlistOpensByItsBytes_data()
{
    QTest::addColumn<bool>("dropped"); // else named by the pointer file
    QTest::newRow("dropped from a file manager") << true;
    QTest::newRow("named by the pointer file") << false;
}

void TestPathBytes::playlistOpensByItsBytes()
{
    // T/d\xe9j\xe0/m\xe9lange.m3u: a Latin-1 playlist name in a Latin-1 folder, whose rows are
    // relative to that folder, one in Latin-1 and one in UTF-8.
    QFETCH(bool, dropped);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto removed = qScopeGuard([&dir] {
        removeTree(dir.path());
        Windows4::writeEmptyPointerFile();
    });
    const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9j\xe0";
    QVERIFY(std::filesystem::create_directory(folder.toStdString()));
    QVERIFY(copySong("cbr44s.mp3", folder + "/caf\xe9.mp3"));
    QVERIFY(copySong("len2_5.mp3", folder + "/s\xc8\x99.mp3"));
    const QByteArray list = folder + "/m\xe9lange.m3u";
    QVERIFY(writeBytes(list, "#EXTM3U\r\n#EXTINF:3,one\r\ncaf\xe9.mp3\r\n#EXTINF:2,two\r\ns\xc8\x99.mp3\r\n"));
    const QStringList rows{QStringLiteral("one"), QStringLiteral("two")};
    const QStringList lengths{QStringLiteral("0:03"), QStringLiteral("0:02")};

    QScopedPointer<Windows4> w;
    if (dropped) {
        w.reset(new Windows4);
        dropFiles({list});
    } else {
        QVERIFY(writeAll(Windows4::pointerPath(), list + "\r\n"));
        w.reset(new Windows4(Windows4::Pointer::AsItIs));
    }
    QCOMPARE(w->boxes.shown.size(), 0);
    QCOMPARE(Form1->lbPlaylist->items().texts(), rows);
    QCOMPARE(playEveryRow(w->boxes), lengths);

    // Made the default, its name goes into the pointer file as its bytes, and the next start
    // finds it.
    w->boxes.answers.enqueue(true);
    guarded(Form1, [&list] { Form1->offerDefaultPlaylist(list); });
    QCOMPARE(w->boxes.errors(), QStringList());
    QCOMPARE(readAll(Windows4::pointerPath()), list + "\r\n");
    w.reset();
    w.reset(new Windows4(Windows4::Pointer::AsItIs));
    QCOMPARE(w->boxes.shown.size(), 0);
    QCOMPARE(Form1->lbPlaylist->items().texts(), rows);
    QCOMPARE(playEveryRow(w->boxes), lengths);
}

void TestPathBytes::saveIntoAnotherFolderKeepsEveryRow_data()
{
    // The playlist is T/lib/A/list.m3u; its rows, in order: caf\xe9.mp3 (a Latin-1 name),
    // sub/song.mp3, sub\back.mp3 (as Windows writes it), ../up.mp3, an absolute path and a
    // file:// URI. "T" stands for the scratch folder.
    QTest::addColumn<QString>("into"); // the folder saved into, under T/lib
    QTest::addColumn<QByteArrayList>("lines");
    const QByteArray abs = "T/abs.mp3";
    const QByteArray uri = "file://T/uri%20x.mp3";
    QTest::newRow("the same folder: as read")
        << "A" << QByteArrayList{"caf\xe9.mp3", "sub/song.mp3", "sub\\back.mp3", "../up.mp3", abs, uri};
    QTest::newRow("the parent: relative to it")
        << "." << QByteArrayList{"A/caf\xe9.mp3", "A/sub/song.mp3", "A/sub/back.mp3", "up.mp3", abs, uri};
    QTest::newRow("a sibling: absolute")
        << "B" << QByteArrayList{"T/lib/A/caf\xe9.mp3", "T/lib/A/sub/song.mp3", "T/lib/A/sub/back.mp3",
                                 "T/lib/up.mp3", abs, uri};
    QTest::newRow("a child: relative below it, else absolute")
        << "A/sub" << QByteArrayList{"T/lib/A/caf\xe9.mp3", "song.mp3", "back.mp3", "T/lib/up.mp3", abs, uri};
}

void TestPathBytes::saveIntoAnotherFolderKeepsEveryRow()
{
    QFETCH(QString, into);
    QFETCH(QByteArrayList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto removed = qScopeGuard([&dir] { removeTree(dir.path()); });
    const QByteArray t = QFile::encodeName(dir.path());
    QVERIFY(QDir(dir.path()).mkpath("lib/A/sub"));
    QVERIFY(QDir(dir.path()).mkpath("lib/B"));
    const QList<std::pair<const char *, QByteArray>> songs{
        {"cbr44s.mp3", t + "/lib/A/caf\xe9.mp3"}, {"len2_5.mp3", t + "/lib/A/sub/song.mp3"},
        {"len3_5.mp3", t + "/lib/A/sub/back.mp3"}, {"short1.mp3", t + "/lib/up.mp3"},
        {"short2.mp3", t + "/abs.mp3"}, {"short3.mp3", t + "/uri x.mp3"}};
    for (const auto &[fixture, song] : songs)
        QVERIFY(copySong(fixture, song));
    const QStringList lengths{"0:03", "0:02", "0:04", "0:01", "0:01", "0:01"};
    const auto expand = [&t](QByteArray line) { return line.replace("T/", t + '/'); };
    QByteArray bytes = "#EXTM3U\r\n";
    const QByteArrayList read{"caf\xe9.mp3", "sub/song.mp3", "sub\\back.mp3", "../up.mp3", "T/abs.mp3",
                              "file://T/uri%20x.mp3"};
    for (const QByteArray &line : read)
        bytes += "#EXTINF:1,row\r\n" + expand(line) + "\r\n";
    QVERIFY(writeAll(dir.filePath("lib/A/list.m3u"), bytes));

    Windows4 w;
    Form1->loadPlaylist(dir.filePath("lib/A/list.m3u"));
    QCOMPARE(playEveryRow(w.boxes), lengths);
    const QString copy = QDir(dir.filePath("lib/" + into)).filePath("copy.m3u");
    w.boxes.fileRuns.enqueue({copy});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    QCOMPARE(w.boxes.errors(), QStringList());

    QByteArrayList written = readAll(copy).split('\n');
    QByteArrayList paths;
    for (qsizetype i = 2; i < written.size(); i += 2)
        paths.append(written.at(i).chopped(1)); // the CR
    QByteArrayList want;
    for (const QByteArray &line : lines)
        want.append(expand(line));
    QCOMPARE(paths, want);
    QCOMPARE(playEveryRow(w.boxes), lengths); // the rows shown still play from where they were read

    // Reopened from where it now lies, every row plays its own song.
    guarded(Form1, [] { Form1->Button1Click(); });
    Form1->loadPlaylist(copy);
    QCOMPARE(playEveryRow(w.boxes), lengths);
}

QTEST_MAIN(TestPathBytes)
#include "tst_pathbytes.moc"
