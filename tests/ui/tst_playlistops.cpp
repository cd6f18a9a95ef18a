// Editing the playlist from the main window: adding one song or many, removing the selected
// one, clearing, and the title lookup. Titles and paths must stay row for row.

#include "Windows4.h"
#include "Guard.h"
#include "audio.h"
#include "pathlist.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives the playlist handlers of the global Form1 and compares the list of titles, the separate
// list of paths and the selected row with what each edit should leave. A Windows4 object is built
// before and destroyed after each data row, so a row starts from its own setup. A test first fills
// both lists through setPlaylist, then sets the selection, then calls the handler, mostly inside
// guarded(). File dialogs are answered from the queue in boxes.fileRuns, except in the one test
// that swaps in Qt's own dialog and types into it.
class TestPlaylistOps : public QObject {
    Q_OBJECT

private slots:
    void init() { m_w.reset(new Windows4); }
    // Without this, the next reset(new Windows4) would construct the new object before deleting
    // the old one, and two would exist at once.
    void cleanup() { m_w.reset(); }

    void addSongSelection_data();
    void addSongSelection();
    void addSongsKeepsDialogOrderAndSelection_data();
    void addSongsKeepsDialogOrderAndSelection();
    void addCancelledChangesNothing();
    void addDialogTakesATypedNameThatNamesNoFile_data();
    void addDialogTakesATypedNameThatNamesNoFile();
    void removeSong_data();
    void removeSong();
    void removeAboveCurrentSongKeepsItsNumber();
    void clearKeepsPlaybackAndQueue();
    void findTitle_data();
    void findTitle();

private:
    static QStringList titles() { return Form1->lbPlaylist->items().texts(); }
    static QStringList paths() { return Form1->lbPathSong->texts(); }
    QScopedPointer<Windows4> m_w;
};

void TestPlaylistOps::addSongSelection_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("after");
    QTest::newRow("empty playlist selects the new row") << QStringList() << -1 << 0;
    QTest::newRow("a selection stays") << QStringList{"a", "b"} << 0 << 0;
    // Two rows are there already, so the added one has index 2; -1 stands for no selection.
    QTest::newRow("no selection selects the new last row") << QStringList{"a", "b"} << -1 << 2;
}

void TestPlaylistOps::addSongSelection()
{
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    Windows4::setPlaylist(before);
    Form1->lbPlaylist->setItemIndex(selected);

    // The title is what follows the last slash, with the comma and the extension kept.
    Form1->addSong(QStringLiteral("/music/x/Song, live.mp3"));

    QCOMPARE(titles().last(), QStringLiteral("Song, live.mp3"));
    QCOMPARE(paths().last(), QStringLiteral("/music/x/Song, live.mp3"));
    QCOMPARE(titles().size(), before.size() + 1);
    QCOMPARE(paths().size(), titles().size());
    QTEST(Form1->lbPlaylist->itemIndex(), "after");
}

void TestPlaylistOps::addSongsKeepsDialogOrderAndSelection_data()
{
    QTest::addColumn<int>("selected");
    // Unlike addSong, which selects the new row when nothing is selected, adding through the
    // dialog leaves the selection at -1.
    QTest::newRow("no selection stays none") << -1;
    QTest::newRow("a selection stays") << 1;
}

void TestPlaylistOps::addSongsKeepsDialogOrderAndSelection()
{
    QFETCH(int, selected);
    Windows4::setPlaylist({"a", "b"}, {"/p/a", "/p/b"});
    Form1->lbPlaylist->setItemIndex(selected);
    // Neither sorted nor unique: sorting the choice or dropping the second a.mp3 would break the
    // comparison of titles and paths.
    const QStringList chosen{"/m/c.mp3", "/m/a.mp3", "/m/b.mp3", "/m/a.mp3"};
    // Has to be queued before the click, which runs the dialog and takes its answer before
    // returning.
    m_w->boxes.fileRuns.enqueue(chosen);

    guarded(Form1, [] { Form1->btnAddClick(); });

    QCOMPARE(m_w->boxes.dialogsRun.size(), 1);
    QCOMPARE(m_w->boxes.dialogsRun[0].mode, FileDialog::Mode::OpenMany);
    QCOMPARE(m_w->boxes.dialogsRun[0].filter, QStringLiteral("MP3 Songs|*mp3"));
    QCOMPARE(titles(), (QStringList{"a", "b", "c.mp3", "a.mp3", "b.mp3", "a.mp3"}));
    QCOMPARE(paths(), QStringList({"/p/a", "/p/b"}) + chosen);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), selected);
}

void TestPlaylistOps::addCancelledChangesNothing()
{
    Windows4::setPlaylist({"a"});
    // With no answer queued, the scripted dialog counts as cancelled.
    guarded(Form1, [] { Form1->btnAddClick(); });
    QCOMPARE(titles(), QStringList{"a"});
    QCOMPARE(paths().size(), 1);
}

void TestPlaylistOps::addDialogTakesATypedNameThatNamesNoFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("added"); // under the dialog's folder
    QTest::newRow("a name that names no file") << "gone.mp3" << QStringList{"gone.mp3"};
    QTest::newRow("a name that names no file, quoted") << "\"gone.mp3\"" << QStringList{"gone.mp3"};
}

void TestPlaylistOps::addDialogTakesATypedNameThatNamesNoFile()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, added);
    // Qt's own dialog, typed into and confirmed as a user does.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A real file gives the folder view a row to wait for; an empty folder would keep rowCount at
    // 0 until the wait times out.
    QFile here(dir.filePath("here.mp3"));
    QVERIFY(here.open(QIODevice::WriteOnly));
    here.close();
    Form1->OpendlgSong1.fileName = dir.filePath("here.mp3");
    // The previous dialogs are kept so that they can be put back after the click.
    Dialogs *scripted = setDialogs(nullptr);
    // A QVERIFY that fails inside the lambda leaves only the lambda, and a dialog that never
    // appears fails nothing there, so this flag tells the test itself whether the typing was
    // reached.
    bool typedIn = false;
    bool refused = false;
    // Typed once the folder is listed (here.mp3, proposed and selected), as a user types.
    const auto typeInto = [&](QFileDialog *dialog) {
        // These are the object names inside Qt's widget dialog; a native dialog has no such
        // children and both lookups would give null.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(edit && view);
        QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
        dialog->activateWindow();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // The typed text must replace the proposed here.mp3, not be added to it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Qt's refusal is a box of its own over the dialog, waiting for an answer.
        QTimer refusal;
        // The key click below does not return while a message box runs its own event loop. The
        // timer still fires in that loop, every 20 ms, and closes the box; the cast passes over
        // the file dialog itself.
        QObject::connect(&refusal, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                refused = true;
                box->reject();
            }
        });
        refusal.start(20);
        typedIn = true;
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // Scheduled before the click because btnAddClick blocks in the dialog; the shot fires inside
    // the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        typeInto(dialog);
        // A dialog still open after failed or refused typing would keep btnAddClick from ever
        // returning.
        if (dialog->isVisible())
            dialog->reject();
    });
    guarded(Form1, [] { Form1->btnAddClick(); });
    // Put back before the checks, since a failing QVERIFY returns from the test at once.
    setDialogs(scripted);
    QVERIFY(typedIn);
    QVERIFY(!refused);

    QStringList expected;
    for (const QString &name : added)
        expected.append(dir.filePath(name));
    QCOMPARE(Form1->lbPathSong->texts(), expected);
    QCOMPARE(Form1->lbPlaylist->items().texts(), added);
}

void TestPlaylistOps::removeSong_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selection");
    // Index 1 stays selected but now means "c"; in the next case index 2 no longer exists, so the
    // selection drops to 1.
    QTest::newRow("middle: the row below moves up and is selected") << QStringList{"a", "b", "c"} << 1
                                                                    << QStringList{"a", "c"} << 1;
    QTest::newRow("last: the new last row is selected") << QStringList{"a", "b", "c"} << 2
                                                        << QStringList{"a", "b"} << 1;
    QTest::newRow("first") << QStringList{"a", "b", "c"} << 0 << QStringList{"b", "c"} << 0;
    QTest::newRow("the only row") << QStringList{"a"} << 0 << QStringList() << -1;
    QTest::newRow("no selection changes nothing") << QStringList{"a", "b"} << -1 << QStringList{"a", "b"} << -1;
    QTest::newRow("duplicates: only the selected one") << QStringList{"a", "a", "a"} << 1
                                                       << QStringList{"a", "a"} << 1;
}

void TestPlaylistOps::removeSong()
{
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    // Numbered paths tell rows with equal titles apart: with "a", "a", "a" and row 1 selected,
    // /p/0 and /p/2 must remain.
    QStringList p;
    for (int i = 0; i < before.size(); ++i)
        p.append(QStringLiteral("/p/%1").arg(i));
    Windows4::setPlaylist(before, p);
    Form1->lbPlaylist->setItemIndex(selected);

    guarded(Form1, [] { Form1->btnRemoveClick(); });

    QCOMPARE(titles(), after);
    QStringList expectedPaths = p;
    // With no selection the index is -1, which removeAt does not accept, and all paths are
    // expected to stay.
    if (selected >= 0)
        expectedPaths.removeAt(selected);
    QCOMPARE(paths(), expectedPaths);
    QTEST(Form1->lbPlaylist->itemIndex(), "selection");
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestPlaylistOps::removeAboveCurrentSongKeepsItsNumber()
{
    Windows4::setPlaylist({"r0", "r1", "r2"},
                          {Windows4::fixture("short1.mp3"), Windows4::fixture("short2.mp3"), Windows4::fixture("cbr44s.mp3")});
    Form1->lbPlaylist->setItemIndex(2);
    Form1->playSelected();
    // Removing row 0 moves the playing song from row 2 to row 1, while currentSong is not
    // adjusted.
    Form1->lbPlaylist->setItemIndex(0);
    Form1->removeSong();
    QCOMPARE(currentSong, 2); // now past the end: nothing brings it back
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(paths(), (QStringList{Windows4::fixture("short2.mp3"), Windows4::fixture("cbr44s.mp3")}));
}

void TestPlaylistOps::clearKeepsPlaybackAndQueue()
{
    Windows4::setPlaylist({"r0", "r1"}, {Windows4::fixture("cbr44s.mp3"), Windows4::fixture("short1.mp3")});
    Form1->lbPlaylist->setItemIndex(1);
    Form1->playSelected();
    // A paused stream does not advance, so it cannot reach its end and change the state compared
    // below.
    Form1->btnPauseClick();
    Enq->lbenq->items().append(QStringLiteral("r0"));
    const AudioHandle stream = songStream;
    const QString total = Form1->pntotaltime->text();

    guarded(Form1, [] { Form1->Button1Click(); });

    QVERIFY(titles().isEmpty());
    QVERIFY(paths().isEmpty());
    QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
    // The same handle, still paused, shows that clearing neither stopped the song nor opened it
    // anew.
    QCOMPARE(songStream, stream);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PAUSED);
    QCOMPARE(currentSong, 1);
    QVERIFY(!stoppedByUser);
    QVERIFY(Form1->queueActive());
    QCOMPARE(Enq->lbenq->items().texts(), QStringList{"r0"});
    QCOMPARE(Form1->pntotaltime->text(), total);

    guarded(Form1, [] { Form1->Button1Click(); }); // on an empty playlist: nothing at all
    QVERIFY(titles().isEmpty());
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestPlaylistOps::findTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::newRow("exact") << "Beta" << 1;
    // "Alpha" in row 0 and "alpha" in row 2 both match; the lower index wins.
    QTest::newRow("another letter case gives the upper of two rows") << "ALPHA" << 0;
    QTest::newRow("non-ASCII letters ignore case too") << "ÉTÉ" << 3;
    QTest::newRow("a part of a title is no match") << "Alp" << -1;
    QTest::newRow("no match") << "Omega" << -1;
}

void TestPlaylistOps::findTitle()
{
    Windows4::setPlaylist({"Alpha", "Beta", "alpha", "été"});
    QFETCH(QString, text);
    QTEST(Form1->findTitle(text), "row");
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// here, after the definition.
QTEST_MAIN(TestPlaylistOps)
#include "tst_playlistops.moc"
