// Song files whose names are not UTF-8, named by playlist lines: each line opens the file by
// its own bytes and a save writes it back byte for byte.

#include "FileBytes.h"
#include "Windows4.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

class TestPathBytes : public QObject {
    Q_OBJECT

private slots:
    void pathLineOpensByItsBytesAndSavesThemBack_data();
    void pathLineOpensByItsBytesAndSavesThemBack();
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
        QVERIFY(std::filesystem::copy_file(QFile::encodeName(Windows4::fixture("short1.mp3")).toStdString(),
                                           song.toStdString()));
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

    const QString saved = dir.filePath("saved.m3u");
    Form1->writePlaylist(saved);
    QCOMPARE(readAll(saved), bytes); // the length read from the file too
}

QTEST_MAIN(TestPathBytes)
#include "tst_pathbytes.moc"
