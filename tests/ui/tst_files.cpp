// Playlist files through the window (save, open, the header message, I/O failures, paths kept
// as written) and the default playlist named by the pointer file beside this test's own
// executable.

#include "FileBytes.h"
#include "Windows4.h"
#include "Guard.h"
#include "m3u.h"

#include <QLabel>
#include <QUrl>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Saves and opens playlist files through Form1's button handlers and checks the bytes on disk, the
// rows in the window and the boxes shown. init() makes no windows: each test first prepares files
// in a temporary folder or beside the executable, then calls start(), because the default playlist
// is read while the windows are being made. File dialogs take their result from boxes.fileRuns and
// yes/no questions from boxes.answers, so both must be queued before the handler runs. cleanup()
// removes the windows, the write fault and the Configure folder, which would otherwise reach the
// next test.
const QString kHeaderMessage =
    QStringLiteral("Atentie!Header necorespunzator.Headrul de baza ar trebui sa fie--> #EXTM3U");
// Asked after an open that could read the file, even one whose header was rejected. It is not
// asked after a cancelled dialog, after a missing file or at start.
const QString kQuestion = QStringLiteral("Doriti sa-l salvati ca default playlist?");

QString configureDir()
{
    return Windows4::configureDir();
}

QString pointerPath()
{
    return Windows4::pointerPath();
}

// Shown as a plain message when a song cannot be opened, so tests look for it in messages() and
// not in errors().
const QString kOpenFailed = QStringLiteral("Eroare la deschiderea fisierului");

// Titles and paths are parallel lists: entry i of one belongs to entry i of the other, and the
// tests check that they grow together.
QStringList titles() { return Form1->lbPlaylist->items().texts(); }
QStringList paths() { return Form1->lbPathSong->texts(); }

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWritesEveryRowThenOpenAppendsThemAgain();
    void saveEmptyPlaylistWritesHeaderOnly();
    void saveDialogProposesDefaultThenLastName();
    void openRejectsHeaderThenStillAsks_data();
    void openRejectsHeaderThenStillAsks();
    void openMissingFileReportsAndAsksNothing();
    void openCancelledAsksNothing();
    void failedSaveKeepsTheFormerFile_data();
    void failedSaveKeepsTheFormerFile();
    void startLoadsDefaultPlaylist_data();
    void startLoadsDefaultPlaylist();
    void yesMakesTheOpenedFileTheDefault();
    void noLeavesThePointerFile();
    void pointerFileThatCannotBeWrittenIsReported_data();
    void pointerFileThatCannotBeWrittenIsReported();
    void playlistOfAnotherPlayerPlaysAndSavesUnchanged();
    void rowsKeepTheirPlaylistFolderThroughRemoveAndClear();

private:
    // The old windows go first: the new ones take over the globals. Unless told, the pointer
    // file names no playlist, so the start is silent.
    void start(Windows4::Pointer pointer = Windows4::Pointer::Empty)
    {
        m_w.reset();
        m_w.reset(new Windows4(pointer));
    }
    QString m3u(const QString &name, const QByteArray &bytes);

    QScopedPointer<Windows4> m_w;
    // Replaced for every test. Destroying it deletes the folder with all playlists and songs put
    // there.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestFiles::init()
{
    // Covers both shapes the path can have: the first call removes a folder, the second a plain
    // file.
    QDir(configureDir()).removeRecursively();
    QFile::remove(configureDir()); // a test may have left a plain file in its place
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestFiles::cleanup()
{
    // The windows go first, so nothing of the program is left running when its folder is removed.
    m_w.reset();
    // Done here and not in the tests, because a failed check returns early and would leave the
    // fault armed for the next test.
    setWriteFaultForTesting(-1);
    QDir(configureDir()).removeRecursively();
    QFile::remove(configureDir());
}

// Writes a playlist into the test's folder and returns its full path. The name may include a
// subfolder, which must exist already. A failure ends the whole run, since the checks of QTest
// return without a value and cannot be used in a function that returns one.
QString TestFiles::m3u(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    if (!writeAll(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestFiles::saveWritesEveryRowThenOpenAppendsThemAgain()
{
    start();
    // The titles cover what could break the text format: a comma inside the title, letters outside
    // ASCII and a leading space.
    const QStringList t{"Artist - Song, Live", "Cântec ăîșț", "half down", "half up", " gone"};
    const QStringList p{Windows4::fixture("cbr44s.mp3"), Windows4::fixture("Cântec ăîșț ü.mp3"),
                        Windows4::fixture("len2_5.mp3"), Windows4::fixture("len3_5.mp3"),
                        QStringLiteral("/nonexistent/gone.mp3")};
    Windows4::setPlaylist(t, p);
    const QString file = m_dir->filePath("list.m3u");
    // Each file dialog takes one entry from this queue. With none left the dialog counts as
    // cancelled.
    m_w->boxes.fileRuns.enqueue({file});

    guarded(Form1, [] { Form1->btnPLSaveClick(); });

    QVERIFY(m_w->boxes.shown.isEmpty());
    // Lines end in CR LF and text is UTF-8. The len2_5 row is written with 2 and the len3_5 row
    // with 4, which is what rounding a half to the even neighbour gives. The last file does not
    // exist, so its length is taken from songSeconds() and is only required to be negative.
    const QByteArray expected = "#EXTM3U\r\n"
                                "#EXTINF:3,Artist - Song, Live\r\n" + p[0].toUtf8() + "\r\n"
                                "#EXTINF:3,Cântec ăîșț\r\n" + p[1].toUtf8() + "\r\n"
                                "#EXTINF:2,half down\r\n" + p[2].toUtf8() + "\r\n"
                                "#EXTINF:4,half up\r\n" + p[3].toUtf8() + "\r\n"
                                "#EXTINF:" + QByteArray::number(songSeconds(p[4])) + ", gone\r\n" + p[4].toUtf8() + "\r\n";
    QCOMPARE(readAll(file), expected);
    QVERIFY(songSeconds(p[4]) < 0);

    // Opening appends after the rows already there; selection and currentSong stay.
    Form1->lbPlaylist->setItemIndex(1);
    // Set by hand although nothing plays, so that an open which reset it would be noticed.
    currentSong = 3;
    m_w->boxes.fileRuns.enqueue({file});
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    // Ten rows after the second half is read back. Titles with a comma or a leading space return
    // unchanged, so the reader splits the line at the first comma and trims nothing.
    QCOMPARE(titles(), t + t);
    QCOMPARE(paths(), p + p);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    QCOMPARE(currentSong, 3);
    QCOMPARE(m_w->boxes.shown.size(), 1);
    QCOMPARE(m_w->boxes.shown[0].kind, ScriptedDialogs::Box::Question);
    QCOMPARE(m_w->boxes.shown[0].text, kQuestion);
    QCOMPARE(m_w->boxes.shown[0].caption, QStringLiteral("Playlist Default"));
    QCOMPARE(m_w->boxes.dialogsRun.last().filter, QStringLiteral("Winamp Playlist|*m3u"));
    QCOMPARE(m_w->boxes.dialogsRun.last().mode, FileDialog::Mode::OpenOne);
}

void TestFiles::saveEmptyPlaylistWritesHeaderOnly()
{
    start();
    const QString file = m_dir->filePath("empty.m3u");
    m_w->boxes.fileRuns.enqueue({file});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    QCOMPARE(readAll(file), QByteArray("#EXTM3U\r\n"));

    m_w->boxes.fileRuns.enqueue({file});
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    QVERIFY(titles().isEmpty());
    // Only messages are checked here, since the question about the default may still appear. A
    // file with nothing but the header counts as valid.
    QVERIFY(m_w->boxes.messages().isEmpty());
}

void TestFiles::saveDialogProposesDefaultThenLastName()
{
    start();
    const QString file = m_dir->filePath("mine.m3u");
    m_w->boxes.fileRuns.enqueue({file});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    guarded(Form1, [] { Form1->btnPLSaveClick(); }); // cancelled: nothing written
    QCOMPARE(m_w->boxes.dialogsRun.size(), 2);
    // The reference is taken after both dialogs have run, because a later append to the list could
    // leave it dangling.
    const FileDialog &first = m_w->boxes.dialogsRun[0];
    QCOMPARE(first.mode, FileDialog::Mode::Save);
    QCOMPARE(first.filter, QStringLiteral("Winamp Playlist|*m3u"));
    QCOMPARE(first.fileName, QStringLiteral("default.m3u"));
    QCOMPARE(first.defaultExt, QStringLiteral("*m3u"));
    // The second dialog proposes the full path saved before, not the default name. Cancelled
    // dialogs are recorded too, which is how it can be seen.
    QCOMPARE(m_w->boxes.dialogsRun[1].fileName, file);
    QVERIFY(QFile::exists(file));
}

void TestFiles::openRejectsHeaderThenStillAsks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The first line must equal #EXTM3U exactly. Each non-empty sample has a valid song entry
    // after its faulty header, so a reader that carried on would add a visible row.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("lower case") << QByteArray("#extm3u\r\n#EXTINF:1,a\r\n/a.mp3\r\n");
    QTest::newRow("trailing space") << QByteArray("#EXTM3U \r\n#EXTINF:1,a\r\n/a.mp3\r\n");
    // The hex escapes end at the # sign, which is no hex digit, so the header text follows the
    // three bytes unchanged.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,a\r\n/a.mp3\r\n");
}

void TestFiles::openRejectsHeaderThenStillAsks()
{
    QFETCH(QByteArray, bytes);
    start();
    Windows4::setPlaylist({"kept"});
    m_w->boxes.fileRuns.enqueue({m3u("bad.m3u", bytes)});
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    // Neither list gains a row: reading stops at the header and what was loaded before stays.
    QCOMPARE(titles(), QStringList{"kept"});
    QCOMPARE(paths().size(), 1);
    // The order counts: first the message about the header, then the question.
    QCOMPARE(m_w->boxes.shown.size(), 2);
    QCOMPARE(m_w->boxes.shown[0].kind, ScriptedDialogs::Box::Message);
    QCOMPARE(m_w->boxes.shown[0].text, kHeaderMessage);
    QCOMPARE(m_w->boxes.shown[1].text, kQuestion);
}

void TestFiles::openMissingFileReportsAndAsksNothing()
{
    start();
    Windows4::setPlaylist({"kept"});
    m_w->boxes.fileRuns.enqueue({m_dir->filePath("no such.m3u")});
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    // A missing file is reported as an error, and the single box shows that no question follows.
    QCOMPARE(m_w->boxes.errors(), QStringList{"File not found."});
    QCOMPARE(m_w->boxes.shown.size(), 1);
    QCOMPARE(titles(), QStringList{"kept"});
}

void TestFiles::openCancelledAsksNothing()
{
    start();
    // No dialog result is queued, so the dialog is cancelled. One dialog run and no box means the
    // handler did nothing more.
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    QCOMPARE(m_w->boxes.dialogsRun.size(), 1);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestFiles::failedSaveKeepsTheFormerFile_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("the disk fills up midway") << true;
    QTest::newRow("the folder is a regular file") << false;
}

void TestFiles::failedSaveKeepsTheFormerFile()
{
    QFETCH(bool, diskFull);
    start();
    Windows4::setPlaylist({"a", "b"}, {Windows4::fixture("short1.mp3"), Windows4::fixture("short2.mp3")});
    const QByteArray former = "#EXTM3U\r\n#EXTINF:9,old\r\n/old.mp3\r\n";
    // The former file has to be written before the fault is armed below, which is meant to hit the
    // save alone.
    QString target = m3u("keep.m3u", former);
    if (diskFull)
        setWriteFaultForTesting(12);
    else
        target += QStringLiteral("/inside.m3u"); // a path under a regular file
    m_w->boxes.fileRuns.enqueue({target});

    guarded(Form1, [] { Form1->btnPLSaveClick(); });

    QCOMPARE(m_w->boxes.errors().size(), 1);
    // Read by its own path, since in the second case the target lies beneath this file and is a
    // different path.
    QCOMPARE(readAll(m_dir->filePath("keep.m3u")), former);
    QCOMPARE(titles(), (QStringList{"a", "b"}));
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.m3u"}); // no leftovers
}

void TestFiles::startLoadsDefaultPlaylist_data()
{
    QTest::addColumn<QByteArray>("pointer"); // "<none>": no pointer file; "<no folder>": no Configure
                                             // folder; "<plain file>": Configure is a regular file
    QTest::addColumn<QByteArray>("playlist"); // "<none>": the named playlist does not exist
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("boxes");
    // PLAYLIST in the pointer column stands for the real path. Data functions run before init(),
    // so the temporary folder is not known yet and the test puts the path in later.
    const QByteArray good = "#EXTM3U\r\n#EXTINF:1,one\r\n/m/one.mp3\r\n#EXTINF:1,two\r\n/m/two.mp3\r\n";
    const QString folder = QDir::toNativeSeparators(configureDir());
    QTest::newRow("no pointer file") << QByteArray("<none>") << good << QStringList()
                                     << QStringList{"File not found."};
    QTest::newRow("no Configure folder")
        << QByteArray("<no folder>") << good << QStringList()
        << QStringList{QStringLiteral("Invalid file name: the folder %1 does not exist.").arg(folder)};
    QTest::newRow("Configure is a regular file")
        << QByteArray("<plain file>") << good << QStringList()
        << QStringList{QStringLiteral("%1 is a file, not a folder.").arg(folder)};
    // An empty first line names no playlist. The start is then silent, and the second line is not
    // tried in its place.
    QTest::newRow("empty first line") << QByteArray("\r\nPLAYLIST\r\n") << good << QStringList() << QStringList();
    QTest::newRow("empty file") << QByteArray("") << good << QStringList() << QStringList();
    QTest::newRow("the playlist is gone") << QByteArray("PLAYLIST\r\n") << QByteArray("<none>") << QStringList()
                                          << QStringList{"File not found."};
    // The header is rejected as it is on opening, but at start the question does not follow.
    QTest::newRow("wrong header") << QByteArray("PLAYLIST\r\n") << QByteArray("#EXTM3U8\r\n") << QStringList()
                                  << QStringList{kHeaderMessage};
    QTest::newRow("loaded, only the first line counts") << QByteArray("PLAYLIST\r\n/elsewhere.m3u\r\n") << good
                                                        << QStringList{"one", "two"} << QStringList();
    QTest::newRow("LF and no line end") << QByteArray("PLAYLIST") << good << QStringList{"one", "two"} << QStringList();
}

void TestFiles::startLoadsDefaultPlaylist()
{
    QFETCH(QByteArray, pointer);
    QFETCH(QByteArray, playlist);
    const QString list = m_dir->filePath("default list.m3u");
    if (playlist != "<none>")
        QVERIFY(writeAll(list, playlist));
    if (pointer == "<plain file>") {
        QVERIFY(writeAll(configureDir(), "not a folder"));
    } else if (pointer != "<no folder>") {
        QVERIFY(QDir().mkpath(configureDir()));
        // replace() changes the fetched value itself. The comparison with "<no folder>" further
        // down still holds, because none of the marker values contains PLAYLIST.
        if (pointer != "<none>")
            QVERIFY(writeAll(pointerPath(), pointer.replace("PLAYLIST", list.toUtf8())));
    }
    // Taken before the first start, so that any write by either run shows as a difference. The
    // Configure path is read as a file for the case where it is one.
    const QByteArray pointerBefore = readAll(pointerPath());
    const QByteArray configureBefore = readAll(configureDir());

    // Every start alike: the program mends nothing.
    for (int run = 0; run < 2; ++run) {
        // Keeps the pointer prepared above, where the default argument would give one that names
        // no playlist.
        start(Windows4::Pointer::AsItIs);

        // QTEST compares with the column of that name in the current data row.
        QTEST(titles(), "rows");
        QCOMPARE(paths().size(), titles().size());
        QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
        QStringList shown;
        for (const ScriptedDialogs::Box &b : m_w->boxes.shown)
            shown.append(b.text);
        QTEST(shown, "boxes"); // never a question at start
        // Shown while the window was being made, before it was ever shown; the start went on.
        QVERIFY(!Form1->isVisible());
        // These fields have their starting values even after a box was shown, so a failed default
        // playlist does not cut the start short.
        QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
        QCOMPARE(Form1->display_delay->text(), QStringLiteral("0"));
        QCOMPARE(readAll(pointerPath()), pointerBefore);
        QCOMPARE(readAll(configureDir()), configureBefore);
        // A start must not create the missing folder.
        QCOMPARE(QFileInfo(configureDir()).exists(), pointer != "<no folder>");
    }
}

void TestFiles::yesMakesTheOpenedFileTheDefault()
{
    const QString list = m3u("fav.m3u", "#EXTM3U\r\n#EXTINF:1,one\r\n/m/one.mp3\r\n");
    start();
    m_w->boxes.fileRuns.enqueue({list});
    // Queued before the click, because the question appears while the handler is still running.
    m_w->boxes.answers.enqueue(true);
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    QVERIFY(m_w->boxes.errors().isEmpty());
    // The pointer file holds the full path and one CR LF, nothing else.
    QCOMPARE(readAll(pointerPath()), list.toUtf8() + "\r\n");

    // The next start loads it, once; opening it again appends it again.
    start(Windows4::Pointer::AsItIs);
    QCOMPARE(titles(), QStringList{"one"});
    QVERIFY(m_w->boxes.shown.isEmpty());
    m_w->boxes.fileRuns.enqueue({list});
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    QCOMPARE(titles(), (QStringList{"one", "one"}));
}

void TestFiles::noLeavesThePointerFile()
{
    const QString list = m3u("other.m3u", "#EXTM3U\r\n");
    QVERIFY(QDir().mkpath(configureDir()));
    QVERIFY(writeAll(pointerPath(), "/somewhere/before.m3u\r\n"));
    start(Windows4::Pointer::AsItIs);
    // The pointer names a playlist that does not exist, so the start has already shown a box that
    // does not concern this test.
    m_w->boxes.clear();
    m_w->boxes.fileRuns.enqueue({list});
    m_w->boxes.answers.enqueue(false);
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    // Answering no leaves the file byte for byte as it was.
    QCOMPARE(readAll(pointerPath()), QByteArray("/somewhere/before.m3u\r\n"));
}

void TestFiles::pointerFileThatCannotBeWrittenIsReported_data()
{
    // Each place makes the write fail in another way, and the error text must tell them apart.
    QTest::addColumn<QString>("place"); // what stands where the pointer file goes
    QTest::addColumn<QString>("error");
    const QString folder = QDir::toNativeSeparators(configureDir());
    QTest::newRow("no Configure folder")
        << "none" << QStringLiteral("Invalid file name: the folder %1 does not exist.").arg(folder);
    QTest::newRow("Configure is a regular file")
        << "plain file" << QStringLiteral("%1 is a file, not a folder.").arg(folder);
    QTest::newRow("the disk fills up") << "pointer" << QStringLiteral("No space left on device.");
}

void TestFiles::pointerFileThatCannotBeWrittenIsReported()
{
    QFETCH(QString, place);
    QFETCH(QString, error);
    const QString list = m3u("fav.m3u", "#EXTM3U\r\n#EXTINF:1,one\r\n/m/one.mp3\r\n");
    start();
    // Set up after the start, which would report a broken place too.
    QVERIFY(QDir(configureDir()).removeRecursively());
    if (place == QLatin1String("plain file"))
        QVERIFY(writeAll(configureDir(), "not a folder"));
    if (place == QLatin1String("pointer")) {
        QVERIFY(QDir().mkpath(configureDir()));
        QVERIFY(writeAll(pointerPath(), "/somewhere/before.m3u\r\n"));
        // Armed after the old pointer file is written, so the fault meets the program's write and
        // not the test's preparation.
        setWriteFaultForTesting(3);
    }
    // Joining both reads lets one comparison serve every case: the content is in the first part
    // when Configure is a plain file and in the second when the pointer file exists.
    const QByteArray before = readAll(configureDir()) + readAll(pointerPath());

    m_w->boxes.fileRuns.enqueue({list});
    m_w->boxes.answers.enqueue(true);
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    // One error and nothing else, although the playlist itself was read. Loading and making it the
    // default succeed or fail separately.
    QCOMPARE(m_w->boxes.errors(), QStringList{error});
    QCOMPARE(titles(), QStringList{"one"}); // the opened playlist stays loaded
    QCOMPARE(readAll(configureDir()) + readAll(pointerPath()), before); // the pointer stays
    QCOMPARE(QFileInfo::exists(configureDir()), place != QLatin1String("none")); // never made
}

void TestFiles::playlistOfAnotherPlayerPlaysAndSavesUnchanged()
{
    // Paths as other players write them: relative to the playlist, a drive letter, a file:// URI.
    QVERIFY(QDir(m_dir->path()).mkpath("pl/songs"));
    QVERIFY(QFile::copy(Windows4::fixture("len3_5.mp3"), m_dir->filePath("pl/songs/a.mp3")));
    QVERIFY(QFile::copy(Windows4::fixture("cbr44s.mp3"), m_dir->filePath("elsewhere ş.mp3")));
    // The encoded form is pure ASCII, with the space and the letter ş written as percent escapes.
    // That is why it can be compared through fromLatin1() below.
    const QByteArray uri = QUrl::fromLocalFile(m_dir->filePath("elsewhere ş.mp3")).toEncoded();
    // Computed and not written out, so that the file holds exactly what a save will write for a
    // song that cannot be opened.
    const QByteArray missing = QByteArray::number(songSeconds(QStringLiteral("D:\\x.mp3")));
    // Written with the lengths a save writes, so a save must give these very bytes back; the first
    // title is Windows-1252, the rest UTF-8.
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:4,Relative Caf\xe9\r\nsongs/a.mp3\r\n"
                             "#EXTINF:" + missing + ",Drive \xc8\x99\r\nD:\\x.mp3\r\n"
                             "#EXTINF:3,Uri\r\n" + uri + "\r\n";
    const QString list = m3u("pl/mix.m3u", bytes);

    start();
    m_w->boxes.fileRuns.enqueue({list});
    guarded(Form1, [] { Form1->btnPLOpenClick(); });
    // The encoding is chosen for each title. A lone E9 is not valid UTF-8 and is read as é from
    // Windows-1252, while C8 99 on the next entry is valid UTF-8 and gives ș.
    QCOMPARE(titles(), (QStringList{QString::fromUtf8("Relative Café"), QString::fromUtf8("Drive ș"), "Uri"}));
    // Paths stay as written. They are resolved only when a song is used, since a resolved path
    // could not be saved back unchanged.
    QCOMPARE(paths(), (QStringList{"songs/a.mp3", "D:\\x.mp3", QString::fromLatin1(uri)}));

    // The signal is sent without a row, so the selection made first decides which song plays.
    const auto playRow = [](int row) {
        Form1->lbPlaylist->setItemIndex(row);
        emit Form1->lbPlaylist->dblClicked();
    };
    // Removes the question left by the open, so the empty checks below speak of playing alone.
    m_w->boxes.clear();
    playRow(0);
    QVERIFY(m_w->boxes.shown.isEmpty());
    // "songs/a.mp3" plays, so it was looked up from the playlist's folder. The total of 0:04
    // confirms that it is the copied file.
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->windowTitle(), QString::fromUtf8("Tumblewick~Relative Café"));
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:04"));
    playRow(2);
    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:03"));
    // Played last because it is the row that fails. Its message would spoil the empty checks of
    // the other two.
    playRow(1);
    QCOMPARE(m_w->boxes.messages(), QStringList{kOpenFailed});

    // Saved beside it, every line is as it was read.
    const QString saved = m_dir->filePath("pl/saved.m3u");
    m_w->boxes.fileRuns.enqueue({saved});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    QCOMPARE(m_w->boxes.errors(), QStringList());
    // This includes the single byte E9. Writing every title as UTF-8 would have turned it into two
    // bytes.
    QCOMPARE(readAll(saved), bytes);
}

void TestFiles::rowsKeepTheirPlaylistFolderThroughRemoveAndClear()
{
    // Two playlists in two folders, each naming "song.mp3" beside it: 4 s in A, 3 s in B.
    const QByteArray bytes = "#EXTM3U\r\n#EXTINF:1,song\r\nsong.mp3\r\n";
    QVERIFY(QDir(m_dir->path()).mkpath("A"));
    QVERIFY(QDir(m_dir->path()).mkpath("B"));
    QVERIFY(QFile::copy(Windows4::fixture("len3_5.mp3"), m_dir->filePath("A/song.mp3")));
    QVERIFY(QFile::copy(Windows4::fixture("cbr44s.mp3"), m_dir->filePath("B/song.mp3")));
    const QString a = m3u("A/list.m3u", bytes);
    const QString b = m3u("B/list.m3u", bytes);
    start();
    const auto open = [this](const QString &list) {
        m_w->boxes.fileRuns.enqueue({list});
        guarded(Form1, [] { Form1->btnPLOpenClick(); });
    };
    // The length tells which folder a row was resolved in: both playlists hold the same relative
    // path, but the file is 4 s long in A and 3 s in B.
    const auto totals = [] {
        QStringList out;
        for (int row = 0; row < Form1->lbPathSong->count(); ++row) {
            Form1->showTotalTime(row);
            out.append(Form1->pntotaltime->text());
        }
        return out;
    };
    open(a);
    open(b);
    // Added by its full path between two playlists, so a row that belongs to no playlist must not
    // shift the folders of the rows around it.
    Form1->addSong(Windows4::fixture("len2_5.mp3"));
    open(a);
    // The rows come from A, B, the added song and A again, in that order.
    QCOMPARE(totals(), (QStringList{"0:04", "0:03", "0:02", "0:04"}));

    Form1->lbPlaylist->setItemIndex(0);
    guarded(Form1, [] { Form1->btnRemoveClick(); });
    // Row 0 from A is gone. Had only title and path been removed, B's row would now use A's folder
    // and show 0:04.
    QCOMPARE(totals(), (QStringList{"0:03", "0:02", "0:04"}));
    // Row 1 is now the added song of 0:02. Removing it leaves one row from B and one from A.
    Form1->lbPlaylist->setItemIndex(1);
    guarded(Form1, [] { Form1->btnRemoveClick(); });
    QCOMPARE(totals(), (QStringList{"0:03", "0:04"}));

    // Empties the playlist. The two are then opened in the other order, so the rows must again
    // pair with the folders they were read from.
    guarded(Form1, [] { Form1->Button1Click(); });
    open(b);
    open(a);
    QCOMPARE(totals(), (QStringList{"0:03", "0:04"}));
    // The stored paths are identical, so only the folder kept with each row can explain the
    // different lengths above.
    QCOMPARE(paths(), (QStringList{"song.mp3", "song.mp3"}));
    // The boxes are not cleared in this test, so this covers every open and removal since the
    // start.
    QVERIFY(m_w->boxes.errors().isEmpty());
}

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
