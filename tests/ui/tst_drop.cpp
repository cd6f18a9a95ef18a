// Files and folders dropped on the playlist, as a file manager drops them: songs appended as
// Add appends them, a folder's own songs by name, a playlist file as opening it appends it,
// anything else left alone; the selection and the song playing stay as they were.

#include "FileBytes.h"
#include "Windows4.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScopedPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace {

// Compared letter for letter with the text of the boxes a drop shows, as kHeader is; a change of
// wording in either box fails dropAppends.
const QString kFileNotFound = QStringLiteral("File not found.");
const QString kHeader = QStringLiteral("Atentie!Header necorespunzator.Headrul de baza ar trebui sa fie--> #EXTM3U");

} // namespace

// The tests share one scratch folder, filled once, while the windows are built anew for each test.
// Drops go through drop(), which sends Qt's drag events straight to the list, so no pointer or
// second program is needed. The outcome is read from the list's titles, the paths kept beside them
// in lbPathSong, and the boxes recorded in m_w.
class TestDrop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Empties m_w before the next init(): reset(new Windows4) builds the new object before it
    // deletes an old one, so without this two would exist at once.
    void cleanup() { m_w.reset(); }

    void dropAppends_data();
    void dropAppends();
    void dropLeavesSelectionAndPlaybackAlone();
    void dragIsTakenOnlyWithLocalFiles_data();
    void dragIsTakenOnlyWithLocalFiles();
    void nameThatIsNotUtf8KeepsItsBytes();

private:
    // rel: a name under the scratch folder, or a URL when it holds "://".
    QUrl url(const QString &rel) const;
    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    void write(const QString &rel, const QByteArray &bytes);
    // Sends the events of a drop at the middle of the list; true when the drop was taken.
    static bool drop(QMimeData *mime);

    // Lives as long as the test object, so a test that adds files here must use names of its own:
    // dropAppends lists everything in "folder".
    QTemporaryDir m_dir;
    QScopedPointer<Windows4> m_w;
};

QUrl TestDrop::url(const QString &rel) const
{
    return rel.contains(QLatin1String("://")) ? QUrl(rel) : QUrl::fromLocalFile(path(rel));
}

void TestDrop::write(const QString &rel, const QByteArray &bytes)
{
    // A failed QVERIFY returns from write() only, not from its caller, but the test still counts
    // as failed. The file is flushed and closed when f goes out of scope.
    QFile f(path(rel));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool TestDrop::drop(QMimeData *mime)
{
    // A scroll area gets its drag events on the viewport, so they are sent there and not to the
    // list itself.
    QWidget *target = Form1->lbPlaylist->viewport();
    const QPoint at = target->rect().center();
    // The event only points to the mime data, which stays the caller's and must outlive both
    // sends. sendEvent returns after the handlers have run, so the answer can be read at once.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter gets no drop after it, as with a real drag. False thus means refused at
    // either step.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

void TestDrop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The folders come first, since QFile creates a file but not the folders above it.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder/sub")));
    // Plain text serves as song content because adding a song doesn't decode it. "zmp3" has no dot
    // and b is written before a, so the folder's row checks both the ending that counts and the
    // sorting.
    for (const char *name : {"one.mp3", "Two.MP3", "note.txt", "folder/b.mp3", "folder/a.MP3", "folder/zmp3",
                             "folder/cover.jpg", "folder/list.m3u", "folder/sub/deep.mp3"})
        write(QLatin1String(name), "not decoded when added");
    // The second title has a comma of its own: only the first comma after the length separates, so
    // "Other, live" must arrive whole.
    write(QStringLiteral("list.m3u"), "#EXTM3U\r\n#EXTINF:3,Listed song\r\n/music/listed.mp3\r\n"
                                      "#EXTINF:4,Other, live\r\n/music/other.mp3\r\n");
    write(QStringLiteral("LOUD.M3U"), "#EXTM3U\r\n#EXTINF:1,Loud\r\n/music/loud.mp3\r\n");
    // The header in small letters is what makes this playlist wrong; its entry must never reach
    // the list.
    write(QStringLiteral("bad.m3u"), "#extm3u\r\n#EXTINF:1,Never\r\n/music/never.mp3\r\n");
}

void TestDrop::init()
{
    m_w.reset(new Windows4);
    // One row is there before each drop, so a drop that replaced the list instead of appending to
    // it would show. The boxes are cleared afterwards, leaving only those of the test itself.
    Windows4::setPlaylist({QStringLiteral("kept")}, {QStringLiteral("/music/kept.mp3")});
    m_w->boxes.clear();
}

void TestDrop::dropAppends_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("titles"); // appended after the row already there
    QTest::addColumn<QStringList>("paths");  // names under the scratch folder, or absolute
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("songs, in the order given, any letter case")
        << QStringList{"Two.MP3", "one.mp3"} << QStringList{"Two.MP3", "one.mp3"}
        << QStringList{"Two.MP3", "one.mp3"} << QStringList{};
    // From the six entries of "folder", three remain: cover.jpg and list.m3u are no songs, and
    // deep.mp3 lies one level down. A playlist found inside a folder is thus not opened, unlike
    // one dropped by itself.
    QTest::newRow("a folder: its own songs by name, no subfolder")
        << QStringList{"folder"} << QStringList{"a.MP3", "b.mp3", "zmp3"}
        << QStringList{"folder/a.MP3", "folder/b.mp3", "folder/zmp3"} << QStringList{};
    QTest::newRow("a playlist file: its entries, no question")
        << QStringList{"list.m3u"} << QStringList{"Listed song", "Other, live"}
        << QStringList{"/music/listed.mp3", "/music/other.mp3"} << QStringList{};
    QTest::newRow("playlist extension in capitals") << QStringList{"LOUD.M3U"} << QStringList{"Loud"}
                                                    << QStringList{"/music/loud.mp3"} << QStringList{};
    QTest::newRow("mixed: the drop's order is kept")
        << QStringList{"one.mp3", "list.m3u", "Two.MP3"} << QStringList{"one.mp3", "Listed song", "Other, live", "Two.MP3"}
        << QStringList{"one.mp3", "/music/listed.mp3", "/music/other.mp3", "Two.MP3"} << QStringList{};
    QTest::newRow("anything else is ignored")
        << QStringList{"note.txt", "folder/cover.jpg", "https://example.org/song.mp3", "one.mp3"}
        << QStringList{"one.mp3"} << QStringList{"one.mp3"} << QStringList{};
    // A wrong header skips that playlist only: one.mp3, which comes after it, is still appended.
    QTest::newRow("a playlist with a wrong header: its message, the rest still comes")
        << QStringList{"bad.m3u", "one.mp3"} << QStringList{"one.mp3"} << QStringList{"one.mp3"}
        << QStringList{kHeader};
    // gone.m3u is never written. What came before the error stays in the list, and Two.MP3 after
    // it is not reached.
    QTest::newRow("a playlist gone meanwhile: the error box ends the drop there")
        << QStringList{"one.mp3", "gone.m3u", "Two.MP3"} << QStringList{"one.mp3"} << QStringList{"one.mp3"}
        << QStringList{kFileNotFound};
}

void TestDrop::dropAppends()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, boxes);

    QList<QUrl> urls;
    for (const QString &rel : dropped)
        urls.append(url(rel));
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    // Frees the mime data at the end of the test, also when a failed check returns early.
    const QScopedPointer<QMimeData> owner(mime);
    QVERIFY(drop(mime));

    QStringList wantPaths{QStringLiteral("/music/kept.mp3")};
    // Paths from a playlist are absolute and taken as they stand; the others are names in the
    // scratch folder, so "one.mp3" becomes its full path there.
    for (const QString &p : paths)
        wantPaths.append(p.startsWith(QLatin1Char('/')) ? p : path(p));
    // Titles and paths are two lists matched by row number, so both are compared whole: an entry
    // missing from one would shift every later song to a wrong file.
    QCOMPARE(Form1->lbPlaylist->items().texts(), QStringList{"kept"} + titles);
    QCOMPARE(Form1->lbPathSong->texts(), wantPaths);
    QStringList shown;
    for (const ScriptedDialogs::Box &b : m_w->boxes.shown)
        shown.append(b.text);
    QCOMPARE(shown, boxes);
}

void TestDrop::dropLeavesSelectionAndPlaybackAlone()
{
    Windows4::setPlaylist({QStringLiteral("first"), QStringLiteral("second")},
                          {Windows4::fixture(QStringLiteral("cbr44s.mp3")), Windows4::fixture(QStringLiteral("len3_5.mp3"))});
    // Row 1 plays while row 0 is selected. With the two different, a drop that mixed up the
    // selection and the current song can't pass unnoticed.
    Form1->lbPlaylist->setItemIndex(1);
    Form1->playSelected();
    Form1->lbPlaylist->setItemIndex(0);
    const AudioHandle playing = songStream;
    QCOMPARE(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING);

    QMimeData mime;
    mime.setUrls({url(QStringLiteral("one.mp3")), url(QStringLiteral("folder"))});
    QVERIFY(drop(&mime));
    // Two rows, one.mp3 and the three songs of "folder" make 6.
    QCOMPARE(Form1->lbPlaylist->items().count(), 6);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 0);
    QCOMPARE(currentSong, 1);
    // The same handle means the song went on, and was not opened again.
    QCOMPARE(songStream, playing);
    QCOMPARE(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING);
    QCOMPARE(stoppedByUser, false);

    // With nothing selected, nothing becomes selected (unlike Open).
    Form1->lbPlaylist->setItemIndex(-1);
    QVERIFY(drop(&mime));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestDrop::dragIsTakenOnlyWithLocalFiles_data()
{
    QTest::addColumn<bool>("withUrls");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a local file") << true << "note.txt" << true;
    QTest::newRow("web addresses only") << true << "https://example.org/a.mp3" << false;
    // Here "first" is unused: the drag carries a text that looks like a song's path, and is still
    // refused.
    QTest::newRow("text, no addresses") << false << "" << false;
}

void TestDrop::dragIsTakenOnlyWithLocalFiles()
{
    QFETCH(bool, withUrls);
    QFETCH(QString, first);
    QFETCH(bool, taken);
    QVERIFY(Form1->lbPlaylist->viewport()->acceptDrops()); // else the window system never delivers a drop
    QMimeData mime;
    if (withUrls)
        mime.setUrls({url(first)});
    else
        mime.setText(QStringLiteral("/music/a.mp3"));
    QCOMPARE(drop(&mime), taken);
    QCOMPARE(Form1->lbPlaylist->items().count(), 1); // a text file is taken but adds nothing
}

void TestDrop::nameThatIsNotUtf8KeepsItsBytes()
{
    // caf\xe9.mp3, an old Latin-1 name, alone in a folder; dropped as a file, then as the folder.
    const QByteArray folder = QFile::encodeName(path(QStringLiteral("old")));
    // The lone byte E9 is not valid UTF-8, so a QString could not carry this name to the disk and
    // back. The path therefore stays a byte array, and std::filesystem makes the copy.
    const QByteArray song = folder + "/caf\xe9.mp3";
    QVERIFY(QDir().mkpath(path(QStringLiteral("old"))));
    const auto removed = qScopeGuard([this] { removeTree(path(QStringLiteral("old"))); });
    QVERIFY(std::filesystem::copy_file(QFile::encodeName(Windows4::fixture("short1.mp3")).toStdString(),
                                       song.toStdString()));
    auto *mime = new QMimeData;
    // As a file manager sends it: the name's bytes percent-encoded.
    mime->setData(QStringLiteral("text/uri-list"),
                  "file://" + song.toPercentEncoding("/") + "\r\nfile://" + folder.toPercentEncoding("/") + "\r\n");
    const QScopedPointer<QMimeData> owned(mime);
    QVERIFY(drop(mime));

    const QString title = QString::fromUtf8("caf\u00e9.mp3"); // the Windows-1252 reading
    QCOMPARE(Form1->lbPlaylist->items().texts(), (QStringList{"kept", title, title}));
    // Row 1 came from the dropped file, row 2 from reading the folder. Playing each shows that its
    // path still leads to the file, whatever the title looks like.
    for (int row : {1, 2}) {
        Form1->lbPlaylist->setItemIndex(row);
        Form1->playSelected();
        QVERIFY(m_w->boxes.shown.isEmpty());
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    }

    // The "kept" row goes, so that the saved playlist holds just the two equal entries.
    Form1->player->playlist().removeAt(0);
    const QString saved = path(QStringLiteral("saved.m3u"));
    Form1->writePlaylist(saved);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The saved file must have the single byte E9 in both title and path, not the two bytes UTF-8
    // would use for that letter; otherwise the path would name no file.
    const QByteArray entry = "#EXTINF:1,caf\xe9.mp3\r\n" + song + "\r\n";
    QCOMPARE(f.readAll(), "#EXTM3U\r\n" + entry + entry);
}

QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
