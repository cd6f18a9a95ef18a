// Hostile input, end to end through the real windows: monstrous and broken playlists opened with
// the playlist button, paths that name no song started with playSong, a song file that goes away
// while it plays, and a playlist saved onto a full filesystem.

#include "FileBytes.h"
#include "Windows4.h"

#include "Guard.h"
#include "m3u.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kOpenFailed = QStringLiteral("Eroare la deschiderea fisierului");
const QString kQuestion = QStringLiteral("Doriti sa-l salvati ca default playlist?");

QByteArray fixtureBytes(const char *name)
{
    return readAll(Windows4::fixture(QString::fromLatin1(name)));
}

// Opens a playlist the way the user does: the button, the dialog answering `path`, then No.
void openWithButton(Windows4 &w, const QString &path)
{
    w.boxes.fileRuns.enqueue({path});
    w.boxes.answers.enqueue(false);
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void monstrousPlaylistsOpenWhole_data();
    void monstrousPlaylistsOpenWhole();
    void tenMegabyteTitleIsDrawn();
    void pathsThatNameNoSong_data();
    void pathsThatNameNoSong();
    void songFileChangedWhilePlaying_data();
    void songFileChangedWhilePlaying();
    void saveOntoFullFilesystemKeepsTheFormerFile();
    void pathsWithLineBreaksSurviveSaveAndOpen();

private:
    QTemporaryDir m_dir;
};

void TestHostile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestHostile::monstrousPlaylistsOpenWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("lastTitle");
    QTest::addColumn<QString>("lastPath");

    const QByteArray huge(10 * 1024 * 1024, 'x');
    QTest::newRow("10 MB title line")
        << QByteArray("#EXTM3U\r\n#EXTINF:1,") + huge + "\r\n/m/a.mp3\r\n" << 1 << QString::fromLatin1(huge)
        << QStringLiteral("/m/a.mp3");
    QTest::newRow("10 MB path line, no line end")
        << QByteArray("#EXTM3U\r\n#EXTINF:1,t\r\n/") + huge << 1 << QStringLiteral("t")
        << QLatin1Char('/') + QString::fromLatin1(huge);

    // 1 000 000 lines: the header and 999 999 more, so the last row has only its title line.
    QByteArray million = "#EXTM3U\n";
    million.reserve(12 * 1000 * 1000);
    for (int i = 1; i < 1000 * 1000; ++i)
        million += (i % 2 ? "#EXTINF:1," : "/m/") + QByteArray::number(i) + '\n';
    QTest::newRow("1 000 000 lines") << million << 500000 << QStringLiteral("999999") << QString();

    static const char nuls[] = "#EXTM3U\r\n#EXTINF:1,a\0b\r\n/m/x\0y.mp3\r\n";
    const QByteArray withNuls(nuls, sizeof nuls - 1);
    QTest::newRow("NUL bytes in title and path")
        << withNuls << 1 << QString::fromUtf8("a\0b", 3)
        << QString::fromUtf8("/m/x\0y.mp3", 10);
    // Not valid UTF-8 (a lone continuation byte, an overlong form, a cut-off sequence): each
    // such line reads as Windows-1252, one character per byte.
    QTest::newRow("invalid UTF-8")
        << QByteArray("#EXTM3U\r\n#EXTINF:1,\x80\xc0\xaf\xe2\x82\r\n/m/\xe9t\xe9.mp3\r\n") << 1
        << QString::fromUtf8("\u20ac\u00c0\u00af\u00e2\u201a") << QString::fromUtf8("/m/\u00e9t\u00e9.mp3");
    QTest::newRow("binary noise after the header")
        << QByteArray("#EXTM3U\r\n") + fixtureBytes("short1.mp3") << -1 << QString() << QString();
}

void TestHostile::monstrousPlaylistsOpenWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(QString, lastTitle);
    QFETCH(QString, lastPath);
    const QString file = m_dir.filePath(QStringLiteral("hostile.m3u"));
    QVERIFY(writeAll(file, bytes));

    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("kept")}, {QStringLiteral("/m/kept.mp3")});
    openWithButton(w, file);

    // The file opened normally: no error, and the question that follows every normal open.
    QCOMPARE(w.boxes.errors(), QStringList());
    QCOMPARE(w.boxes.shown.size(), 1);
    QCOMPARE(w.boxes.shown.first().text, kQuestion);

    // What was there stays first; both lists grew alike.
    const TextList &titles = Form1->lbPlaylist->items();
    QCOMPARE(titles.at(0), QStringLiteral("kept"));
    QCOMPARE(Form1->lbPathSong->count(), titles.count());
    if (rows < 0) {
        // Noise: any number of rows, but the reader's count must match the lines it saw.
        QCOMPARE(qsizetype(titles.count() - 1), readM3u(file).entries.size());
        return;
    }
    QCOMPARE(titles.count(), 1 + rows);
    QVERIFY(titles.at(rows) == lastTitle); // QCOMPARE would print 10 MB on failure
    QVERIFY(Form1->lbPathSong->at(rows) == lastPath);
}

// A title longer than any screen is drawn without stalling the window, and looks exactly as
// the same title cut to a few thousand characters: the rows show what fits, clipped.
void TestHostile::tenMegabyteTitleIsDrawn()
{
    Windows4 w;
    const QString huge(10 * 1024 * 1024, QLatin1Char('W'));
    const QString cut = huge.left(4096); // wider than any row
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Jump->show();
    QVERIFY(QTest::qWaitForWindowExposed(Jump));

    const auto shots = [&](const QString &title) {
        Windows4::setPlaylist({QStringLiteral("before"), title, QStringLiteral("after")});
        Jump->lbsongs->items().clear();
        Jump->lbsongs->items().append({QStringLiteral("before"), title, QStringLiteral("after")});
        Jump->lbsongs->setItemIndex(1);
        QList<QImage> images;
        for (int marked : {1, -1}) { // the marker is drawn on the long row too
            currentSong = marked;
            Form1->lbPlaylist->setItemIndex(1);
            images << Form1->lbPlaylist->viewport()->grab().toImage();
        }
        images << Jump->lbsongs->viewport()->grab().toImage();
        return images;
    };
    QElapsedTimer clock;
    clock.start();
    const QList<QImage> drawn = shots(huge);
    const qint64 ms = clock.elapsed();
    const QList<QImage> expected = shots(cut);
    currentSong = -1;

    QCOMPARE(drawn.size(), expected.size());
    for (int i = 0; i < drawn.size(); ++i) {
        QVERIFY(!drawn.at(i).isNull());
        QVERIFY2(drawn.at(i) == expected.at(i), qPrintable(QStringLiteral("picture %1 differs").arg(i)));
    }
    // Shaping all 10 MB took about 2 s per picture here.
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("painting took %1 ms").arg(ms)));
    QVERIFY(w.boxes.shown.isEmpty());
}

void TestHostile::pathsThatNameNoSong_data()
{
    // Files that are not regular fail before any read. Regular files are searched for MP3
    // frames first, which takes a moment for large ones, never long.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("limitMs");
    const QString dir = m_dir.path();

    const QString fifo = dir + QStringLiteral("/fifo.mp3");
    ::unlink(qPrintable(fifo));
    QCOMPARE(::mkfifo(qPrintable(fifo), 0600), 0);
    QTest::newRow("FIFO without a writer") << fifo << 100;

    const QString folder = dir + QStringLiteral("/folder.mp3");
    QVERIFY(QDir().mkpath(folder));
    QTest::newRow("directory named .mp3") << folder << 100;
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << 100;
    QTest::newRow("/dev/urandom") << QStringLiteral("/dev/urandom") << 100;

    const QString head = dir + QStringLiteral("/head.mp3");
    QVERIFY(writeAll(head, fixtureBytes("cbr44s.mp3").left(300))); // inside the first frames
    QTest::newRow("MP3 cut inside its first frames") << head << 1000;

    const QString png = dir + QStringLiteral("/picture.mp3");
    ::unlink(qPrintable(png));
    const int rc = QProcess::execute(QStringLiteral("convert"),
                                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"),
                                      QStringLiteral("png:") + png});
    QCOMPARE(rc, 0);
    QVERIFY(readAll(png).startsWith("\x89PNG"));
    QTest::newRow("PNG renamed .mp3") << png << 1000;

    const QString zeros = dir + QStringLiteral("/zeros.mp3");
    QVERIFY(writeAll(zeros, QByteArray(256 * 1024, '\0')));
    QTest::newRow("256 KB of zeros") << zeros << 1000;

    const QString noise = dir + QStringLiteral("/noise.mp3");
    QByteArray bytes(64 * 1024, '\0');
    quint32 x = 12345;
    for (char &c : bytes) { // fixed noise: the same file every run
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    QVERIFY(writeAll(noise, bytes));
    QTest::newRow("64 KB of noise") << noise << 1000;
}

void TestHostile::pathsThatNameNoSong()
{
    QFETCH(QString, path);
    QFETCH(int, limitMs);
    Windows4 w;

    // The layer itself refuses in time, whatever the file does when read.
    QElapsedTimer clock;
    clock.start();
    const AudioHandle probe = BASS_StreamCreateFile(false, path.utf16(), 0, 0, BASS_UNICODE);
    const qint64 ms = clock.elapsed();
    QCOMPARE(probe, AudioHandle(0));
    QVERIFY2(ms < limitMs, qPrintable(QStringLiteral("refusal took %1 ms").arg(ms)));

    // And a start of that row says so, once, and plays nothing.
    Windows4::setPlaylist({QStringLiteral("Good"), QStringLiteral("Bad")},
                          {Windows4::fixture(QStringLiteral("cbr44s.mp3")), path});
    Form1->playSong(0);
    const AudioHandle good = songStream;
    QVERIFY(good != 0);
    clock.restart();
    guarded(Form1, [] { Form1->playSong(1); });
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(w.boxes.messages(), QStringList{kOpenFailed});
    QCOMPARE(w.boxes.errors(), QStringList());
    QCOMPARE(songStream, AudioHandle(0));
    QCOMPARE(BASS_ChannelIsActive(good), BASS_ACTIVE_STOPPED);
    QCOMPARE(songSeconds(path), -1);
}

void TestHostile::songFileChangedWhilePlaying_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("playsToTheEnd");
    // An open file survives its name: the song plays on to its very end.
    QTest::newRow("deleted") << QStringLiteral("delete") << true;
    QTest::newRow("cut to nothing") << QStringLiteral("truncate") << false;
    QTest::newRow("overwritten with noise") << QStringLiteral("noise") << false;
}

void TestHostile::songFileChangedWhilePlaying()
{
    QFETCH(QString, change);
    QFETCH(bool, playsToTheEnd);
    const QString song = m_dir.filePath(QStringLiteral("doomed.mp3"));
    QFile::remove(song);
    // Three seconds, so the change surely lands while it plays.
    QVERIFY(QFile::copy(Windows4::fixture(QStringLiteral("cbr44s.mp3")), song));

    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("doomed"), QStringLiteral("next")},
                          {song, Windows4::fixture(QStringLiteral("short2.mp3"))});
    Form1->tplaynext->stop(); // the advance is ticked by hand below, once the end was checked
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected(); // as a double-click does
    // Held until the end was checked: the news of the end would free the stream at once.
    stoppedByUser = true;
    const AudioHandle stream = songStream;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(stream != 0);
    const std::uint64_t length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    QTest::qWait(300);
    QCOMPARE(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(song));
    } else {
        const int fd = ::open(qPrintable(song), O_WRONLY | O_TRUNC);
        QVERIFY(fd >= 0);
        if (change == QLatin1String("noise")) {
            QByteArray bytes(48 * 1024, '\0');
            quint32 x = 777;
            for (char &c : bytes) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 24);
            }
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        }
        ::close(fd);
    }

    // It ends by itself, on time, still answering: the position and read-outs keep working.
    QTRY_COMPARE_WITH_TIMEOUT(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED, 6000);
    const std::uint64_t position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    QVERIFY(position <= length);
    if (playsToTheEnd) {
        QCOMPARE(position, length);
        QVERIFY2(clock.elapsed() > 2500, "a song of 3 s ended early"); // all of it was heard
    }
    Form1->tTrackTimerTimer();
    QVERIFY(w.boxes.shown.isEmpty());

    // The advance goes on to the next song as after any end.
    stoppedByUser = false;
    Form1->tplaynextTimer();
    QTRY_COMPARE_WITH_TIMEOUT(currentSong, 1, 2000);
    QVERIFY(songStream != stream && songStream != 0);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);

    // Starting the changed file again: it plays what is left of it, or says it cannot.
    Form1->playSong(0);
    if (change == QLatin1String("delete") || change == QLatin1String("truncate"))
        QCOMPARE(w.boxes.messages(), QStringList{kOpenFailed});
    else
        QVERIFY(w.boxes.messages().isEmpty() || w.boxes.messages() == QStringList{kOpenFailed});
    QCOMPARE(w.boxes.errors(), QStringList());
}

// The real thing when this machine lets us mount a tiny filesystem; otherwise the write fault
// seam stands in for the full disk.
void TestHostile::saveOntoFullFilesystemKeepsTheFormerFile()
{
    const QString mountPoint = m_dir.filePath(QStringLiteral("tiny"));
    QVERIFY(QDir().mkpath(mountPoint));
    const bool mounted = ::mount("tmpfs", qPrintable(mountPoint), "tmpfs", 0, "size=64k") == 0;
    auto unmount = qScopeGuard([&] {
        setWriteFaultForTesting(-1);
        if (mounted)
            ::umount2(qPrintable(mountPoint), MNT_DETACH);
    });

    const QString target = mountPoint + QStringLiteral("/keep.m3u");
    const QByteArray former = "#EXTM3U\r\n#EXTINF:3,old song\r\n/music/old.mp3\r\n";
    QVERIFY(writeAll(target, former));
    if (mounted) {
        // Fill what is left, so the new playlist cannot be written beside the old one.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    } else {
        qInfo("tmpfs cannot be mounted here: the write fault seam stands in for the full disk");
        setWriteFaultForTesting(100);
    }

    Windows4 w;
    QStringList titles, paths;
    for (int i = 0; i < 2000; ++i) { // about 100 KB, more than the whole filesystem
        titles << QStringLiteral("Song number %1").arg(i);
        paths << QStringLiteral("/nonexistent/music/song number %1.mp3").arg(i);
    }
    Windows4::setPlaylist(titles, paths);
    w.boxes.fileRuns.enqueue({target});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });

    QCOMPARE(w.boxes.errors(), QStringList{QStringLiteral("No space left on device.")});
    QCOMPARE(readAll(target), former);
    QStringList left = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);
    left.removeOne(QStringLiteral("filler"));
    QCOMPARE(left, QStringList{QStringLiteral("keep.m3u")}); // no half-written leftovers
    QCOMPARE(Form1->lbPlaylist->items().count(), 2000);

    // Once there is room again the same save goes through.
    if (mounted)
        QVERIFY(QFile::remove(mountPoint + QStringLiteral("/filler")));
    else
        setWriteFaultForTesting(-1);
    titles.resize(10);
    paths.resize(10);
    Windows4::setPlaylist(titles, paths);
    w.boxes.fileRuns.enqueue({target});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    QCOMPARE(w.boxes.errors().size(), 1);
    QCOMPARE(readM3u(target).entries.size(), 10);
}

// File names may hold line breaks and Ctrl-Z; saved and opened again they must name the same
// files (their lines are file:// URIs). The fuzzer found "///<Ctrl-Z>" written as a bare "file://".
void TestHostile::pathsWithLineBreaksSurviveSaveAndOpen()
{
    const QStringList paths{QStringLiteral("/m/a\nb.mp3"), QStringLiteral("/m/c\r\nd.mp3"),
                            QStringLiteral("///\x1a"), QStringLiteral("//music/e\nf.mp3"),
                            QStringLiteral("/m/100%\n#?.mp3"), QString::fromUtf8("/m/\u0103\n\u00fc.mp3"),
                            QStringLiteral("/m/plain.mp3")};
    QStringList titles;
    for (int i = 0; i < paths.size(); ++i)
        titles << QStringLiteral("t%1").arg(i);
    const QString file = m_dir.filePath(QStringLiteral("breaks.m3u"));

    Windows4 w;
    Windows4::setPlaylist(titles, paths);
    w.boxes.fileRuns.enqueue({file});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    QCOMPARE(w.boxes.errors(), QStringList());

    Windows4::setPlaylist({});
    openWithButton(w, file);
    QCOMPARE(w.boxes.errors(), QStringList());
    QCOMPARE(Form1->lbPlaylist->items().texts(), titles);
    QStringList opened;
    for (int row = 0; row < Form1->lbPathSong->count(); ++row)
        opened << Form1->lbPathSong->fileToOpen(row);
    QCOMPARE(opened, paths);
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
