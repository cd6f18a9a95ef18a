// The transport commands on the real window: what each one does to currentSong, the selection,
// the total-time read-out and stoppedByUser, which song plays afterwards, and every failure.

#include "Windows4.h"
#include "audio.h"
#include "Guard.h"

#include <QLabel>
#include <QScopedPointer>
#include <QTest>
#include <QToolButton>

namespace {

// Five rows of distinct lengths, so the total-time read-out tells which row was measured.
const QStringList kTitles{QStringLiteral("row0"), QStringLiteral("row1"), QStringLiteral("row2"),
                          QStringLiteral("row3"), QStringLiteral("row4")};
// Titles, files and lengths share one index. Row 2 is "row2", plays len3_5.mp3 and has to read
// 0:04. Change the three lists together.
const QStringList kFiles{QStringLiteral("cbr44s.mp3"), QStringLiteral("short1.mp3"), QStringLiteral("len3_5.mp3"),
                         QStringLiteral("vbr_notag_3min.mp3"), QStringLiteral("len2_5.mp3")};
const QStringList kLengths{QStringLiteral("0:03"), QStringLiteral("0:01"), QStringLiteral("0:04"),
                           QStringLiteral("3:00"), QStringLiteral("0:02")};
// Written into the total-time read-out before a command. If it is still there afterwards, the
// command did not write the read-out at all.
const QString kUntouched = QStringLiteral("untouched");

// A plain enumeration converts to int by itself, so the commands fit an int column; command()
// casts them back.
enum Command { Play, Pause, Stop, Next, Previous, DoubleClick };

QString indexError(int index)
{
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

} // namespace

// init() sets up new windows with the five rows, startRow brings a song on, and a test then calls
// a handler under guarded and compares the window with the playback globals. Only
// buttonsRunTheirCommands goes through mouse events and so tests the connections as well.
class TestTransport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_w.reset(); }

    void command_data();
    void command();
    void stopRewindsAndPlayStartsTheSelectedRowAnew();
    void unplayableSongStillMovesOn_data();
    void unplayableSongStillMovesOn();
    void openAddsAndPlaysWithoutTouchingCurrentSong();
    void openCancelledChangesNothing();
    void buttonsRunTheirCommands();

private:
    static QStringList paths();
    // Plays `row` the way a double-click does; -1 leaves the state of a fresh start.
    static void startRow(int row);
    // Looks up songStream on each call, so it follows the stream loaded at that moment. With
    // handle 0 it reports stopped.
    static std::uint32_t status() { return BASS_ChannelIsActive(songStream); }

    QScopedPointer<Windows4> m_w;
};

// Returns a new list each time, so a test can replace an entry, as unplayableSongStillMovesOn does
// with row 2, without touching kFiles.
QStringList TestTransport::paths()
{
    QStringList out;
    for (const QString &f : kFiles)
        out.append(Windows4::fixture(f));
    return out;
}

void TestTransport::startRow(int row)
{
    if (row < 0)
        return;
    // playSelected takes its row from the selection, so the row is selected first. Afterwards the
    // selection, the total time and stoppedByUser have changed, and a test that needs other values
    // has to set them after this call.
    Form1->lbPlaylist->setItemIndex(row);
    Form1->playSelected();
    QCOMPARE(status(), BASS_ACTIVE_PLAYING);
}

void TestTransport::init()
{
    m_w.reset(new Windows4);
    Windows4::setPlaylist(kTitles, paths());
}

void TestTransport::command_data()
{
    // The first five columns describe the situation, cmd is the command, and the other eight are
    // the expected result. Values are matched to columns by order alone, so a new column needs a
    // value at the same place in every row.
    QTest::addColumn<int>("playing");    // row started beforehand, -1 for none since start-up
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("stoppedBefore");
    QTest::addColumn<bool>("emptied");   // "Clear Playlist" after the start
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("stoppedAfter");
    QTest::addColumn<QString>("title");  // pnlDisplay afterwards
    QTest::addColumn<uint>("state");     // of the loaded stream afterwards
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("newStream"); // the command started a song afresh

    const uint playing = BASS_ACTIVE_PLAYING, paused = BASS_ACTIVE_PAUSED, stopped = BASS_ACTIVE_STOPPED;
    // clang-format off
    QTest::newRow("play after start-up") << -1 << false << true << false << 2 << int(Play)
        << 2 << 2 << kLengths[2] << false << "row2" << playing << "" << true;
    // The selection decides, not the song that is on: row 1 plays, row 3 is selected, and row 3
    // starts as a new stream.
    QTest::newRow("play while playing restarts with the selection") << 1 << false << false << false << 3 << int(Play)
        << 3 << 3 << kLengths[3] << false << "row3" << playing << "" << true;
    // A paused song takes precedence over the selection: row 1 goes on in the same stream although
    // row 3 is selected, and the total time is not written. The advance is switched on again.
    QTest::newRow("play resumes a paused song") << 1 << true << true << false << 3 << int(Play)
        << 1 << 3 << kUntouched << false << "row1" << playing << "" << false;
    // currentSong takes the -1 before the list is read and the read fails. The song goes on
    // playing, and stoppedByUser keeps its value because the failure comes before it would change.
    QTest::newRow("play with no selection") << 1 << false << true << false << -1 << int(Play)
        << -1 << -1 << kUntouched << true << "row1" << playing << indexError(-1) << false;
    QTest::newRow("pause") << 1 << false << false << false << 1 << int(Pause)
        << 1 << 1 << kUntouched << false << "row1" << paused << "" << false;
    QTest::newRow("pause with nothing loaded") << -1 << false << true << false << 1 << int(Pause)
        << 0 << 1 << kUntouched << true << "" << stopped << "" << false;
    // Stopping keeps the stream loaded: the handle has to stay the same, and the title remains.
    QTest::newRow("stop") << 1 << false << false << false << 1 << int(Stop)
        << 1 << 1 << kUntouched << true << "row1" << stopped << "" << false;
    QTest::newRow("stop a paused song") << 1 << true << false << false << 1 << int(Stop)
        << 1 << 1 << kUntouched << true << "row1" << stopped << "" << false;
    QTest::newRow("next") << 1 << false << false << false << 1 << int(Next)
        << 2 << 2 << kLengths[2] << false << "row2" << playing << "" << true;
    // Unlike Play, Next does not clear stoppedByUser. Row 2 plays, but the advance stays off.
    QTest::newRow("next after stop leaves the advance off") << 1 << false << true << false << 1 << int(Next)
        << 2 << 2 << kLengths[2] << true << "row2" << playing << "" << true;
    QTest::newRow("next wraps, read-out kept") << 4 << false << false << false << 4 << int(Next)
        << 0 << 0 << kUntouched << false << "row0" << playing << "" << true;
    // The wrap depends on the selection, not on currentSong. Row 1 is current, but the selected
    // row 4 is the last of five, so Next goes to row 0. This path leaves the total time alone.
    QTest::newRow("next with the last row selected wraps") << 1 << false << false << false << 4 << int(Next)
        << 0 << 0 << kUntouched << false << "row0" << playing << "" << true;
    // Without a wrap the step counts from currentSong: 3 + 1 = 4, although row 1 is selected.
    QTest::newRow("next counts from currentSong") << 3 << false << false << false << 1 << int(Next)
        << 4 << 4 << kLengths[4] << false << "row4" << playing << "" << true;
    // Row 2 is selected, which is not the last, so there is no wrap and 4 + 1 = 5 is read past the
    // end. The error leaves the current row, the selection and the playing song as they were.
    QTest::newRow("next past the end with another row selected") << 4 << false << false << false << 2 << int(Next)
        << 4 << 2 << kUntouched << false << "row4" << playing << indexError(5) << false;
    // The last index of an empty list is 0 - 1 = -1, which equals the empty selection, so Next
    // wraps to row 0 and the read of index 0 fails. By then the song has been stopped, while
    // currentSong is still 1.
    QTest::newRow("next on an empty playlist") << 1 << false << false << true << -1 << int(Next)
        << 1 << -1 << kUntouched << false << "row1" << stopped << indexError(0) << false;
    QTest::newRow("previous") << 2 << false << false << false << 2 << int(Previous)
        << 1 << 1 << kLengths[1] << false << "row1" << playing << "" << true;
    QTest::newRow("previous wraps, read-out kept") << 0 << false << false << false << 0 << int(Previous)
        << 4 << 4 << kUntouched << false << "row4" << playing << "" << true;
    // No selection (-1) wraps just as row 0 does, to the last row, 4.
    QTest::newRow("previous with no selection wraps") << 2 << false << false << false << -1 << int(Previous)
        << 4 << 4 << kUntouched << false << "row4" << playing << "" << true;
    // Row 3 is selected, so nothing wraps and the step gives 0 - 1 = -1. The read fails and the
    // song plays on.
    QTest::newRow("previous before row 0 with another row selected") << 0 << false << false << false << 3 << int(Previous)
        << 0 << 3 << kUntouched << false << "row0" << playing << indexError(-1) << false;
    // Here the wrap leads to the last index of an empty list, -1. Unlike Next, the read fails
    // before the song is stopped, so it is still playing.
    QTest::newRow("previous on an empty playlist") << 1 << false << false << true << -1 << int(Previous)
        << 1 << -1 << kUntouched << false << "row1" << playing << indexError(-1) << false;
    QTest::newRow("double-click") << 1 << false << true << false << 3 << int(DoubleClick)
        << 3 << 3 << kLengths[3] << false << "row3" << playing << "" << true;
    QTest::newRow("double-click the playing row starts it again") << 1 << false << false << false << 1 << int(DoubleClick)
        << 1 << 1 << kLengths[1] << false << "row1" << playing << "" << true;
    // clang-format on
}

void TestTransport::command()
{
    QFETCH(int, playing);
    QFETCH(bool, paused);
    QFETCH(bool, stoppedBefore);
    QFETCH(bool, emptied);
    QFETCH(int, selected);
    QFETCH(int, cmd);

    startRow(playing);
    if (paused)
        Form1->btnPauseClick();
    if (emptied)
        Form1->Button1Click();
    // The order of this setup matters. Starting a song changes stoppedByUser, the selection and
    // the total time, so the row's own values are written only after that. Clearing the list has
    // to follow the start too, so that a stream is loaded while the list is empty.
    stoppedByUser = stoppedBefore;
    Form1->lbPlaylist->setItemIndex(selected);
    Form1->pntotaltime->setText(kUntouched);
    const AudioHandle before = songStream;
    m_w->boxes.clear();

    // The index errors leave the handlers as exceptions. guarded turns them into the boxes
    // compared below, as happens when the handler runs through its connection.
    guarded(Form1, [cmd] {
        switch (Command(cmd)) {
        case Play: Form1->btnPlayClick(); break;
        case Pause: Form1->btnPauseClick(); break;
        case Stop: Form1->btnStopClick(); break;
        case Next: Form1->btnNextClick(); break;
        case Previous: Form1->btnPreviousClick(); break;
        case DoubleClick: Form1->lbPlaylistDblClick(); break;
        }
    });

    // QTEST compares the value with the named column of the current row.
    QTEST(currentSong, "current");
    QTEST(Form1->lbPlaylist->itemIndex(), "selection");
    QTEST(Form1->pntotaltime->text(), "total");
    QTEST(stoppedByUser, "stoppedAfter");
    QTEST(Form1->pnlDisplay->text(), "title");
    QTEST(uint(status()), "state");
    QFETCH(QString, error);
    QCOMPARE(m_w->boxes.errors(), error.isEmpty() ? QStringList() : QStringList{error});
    QVERIFY(m_w->boxes.messages().isEmpty());

    QFETCH(bool, newStream);
    // A new song needs a handle that is neither the old one nor 0. Otherwise the old handle has to
    // be kept; rows without a song beforehand and rows with a cleared list are left out of that
    // check.
    if (newStream)
        QVERIFY(songStream != before && songStream != 0);
    else if (playing >= 0 && !emptied)
        QCOMPARE(songStream, before);
}

void TestTransport::stopRewindsAndPlayStartsTheSelectedRowAnew()
{
    startRow(0);
    // Waits until playback has moved on; a position of 0 after the stop would prove nothing
    // otherwise.
    QTRY_VERIFY(BASS_ChannelGetPosition(songStream, BASS_POS_BYTE) > 0);
    Form1->btnStopClick();
    QCOMPARE(BASS_ChannelGetPosition(songStream, BASS_POS_BYTE), std::uint64_t(0));
    const AudioHandle stoppedStream = songStream;

    // Play does not resume a stopped song: it starts the selected row as a new stream.
    Form1->lbPlaylist->setItemIndex(2);
    Form1->btnPlayClick();
    QVERIFY(songStream != stoppedStream);
    QCOMPARE(currentSong, 2);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("row2"));
    QCOMPARE(status(), BASS_ACTIVE_PLAYING);
    QVERIFY(!stoppedByUser);
}

void TestTransport::unplayableSongStillMovesOn_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("current");
    QTest::newRow("next") << int(Next) << 2;
    QTest::newRow("double-click") << int(DoubleClick) << 2;
    QTest::newRow("play") << int(Play) << 2;
}

void TestTransport::unplayableSongStillMovesOn()
{
    QFETCH(int, cmd);
    QStringList p = paths();
    p[2] = Windows4::fixture(QStringLiteral("text.mp3"));
    Windows4::setPlaylist(kTitles, p);
    startRow(1);
    stoppedByUser = true;
    // All three commands have to aim at row 2. Next gets there from currentSong, 1 + 1, while the
    // other two take the selected row.
    Form1->lbPlaylist->setItemIndex(cmd == Next ? 1 : 2);

    guarded(Form1, [cmd] {
        if (cmd == Next)
            Form1->btnNextClick();
        else if (cmd == Play)
            Form1->btnPlayClick();
        else
            Form1->lbPlaylistDblClick();
    });

    QCOMPARE(m_w->boxes.messages(), QStringList{QStringLiteral("Eroare la deschiderea fisierului")});
    QVERIFY(m_w->boxes.errors().isEmpty());
    // The current row, the selection and the total time move on before the file is opened, so the
    // failure does not take them back. The stream is 0 because the song before has already been
    // released, and the title changes only when a song opens.
    QTEST(currentSong, "current");
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    QCOMPARE(Form1->pntotaltime->text(), formatTime(-1)); // the failed probe's negative length
    QCOMPARE(songStream, AudioHandle(0));
    QCOMPARE(status(), BASS_ACTIVE_STOPPED);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("row1")); // still the song before
    // Next leaves the advance as it was; playing the selection still hands over to it.
    QCOMPARE(stoppedByUser, cmd == Next);
}

void TestTransport::openAddsAndPlaysWithoutTouchingCurrentSong()
{
    startRow(1);
    // Set to the value that starting a song would clear, so the check at the end can tell that
    // opening a file leaves it alone.
    stoppedByUser = true;
    const QString path = Windows4::fixture(QStringLiteral("len3_5.mp3"));
    m_w->boxes.fileRuns.enqueue({path});

    guarded(Form1, [] { Form1->btnOpenClick(); });

    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(m_w->boxes.dialogsRun.size(), 1);
    QCOMPARE(m_w->boxes.dialogsRun[0].filter, QStringLiteral("MP3 Songs|*mp3"));
    // Five rows plus the added one make six, so the new song has index 5 in both lists: the full
    // path in one and the bare file name in the other.
    QCOMPARE(Form1->lbPlaylist->items().count(), 6);
    QCOMPARE(Form1->lbPathSong->at(5), path);
    QCOMPARE(Form1->lbPlaylist->items().at(5), QStringLiteral("len3_5.mp3"));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 5);
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:04"));
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("len3_5.mp3"));
    QCOMPARE(status(), BASS_ACTIVE_PLAYING);
    // Row 5 is playing while currentSong still says 1, so currentSong does not always name the
    // song that is heard.
    QCOMPARE(currentSong, 1);
    QVERIFY(stoppedByUser);
    // The dialog proposes the last name next time.
    QCOMPARE(Form1->OpenDLGSong.fileName, path);
}

void TestTransport::openCancelledChangesNothing()
{
    startRow(1);
    const AudioHandle before = songStream;
    guarded(Form1, [] { Form1->btnOpenClick(); }); // unscripted: the dialog is cancelled
    QCOMPARE(Form1->lbPlaylist->items().count(), 5);
    // The same handle shows that the song was left alone, not stopped and started again.
    QCOMPARE(songStream, before);
    QCOMPARE(status(), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
}

void TestTransport::buttonsRunTheirCommands()
{
    // Through the real buttons and list, as the user drives them.
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Play starts the selected row, so a row has to be selected before the click.
    Form1->lbPlaylist->setItemIndex(0);
    QTest::mouseClick(Form1->btnPlay, Qt::LeftButton);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("row0"));
    QTest::mouseClick(Form1->btnNext, Qt::LeftButton);
    QCOMPARE(currentSong, 1);
    QTest::mouseClick(Form1->btnPause, Qt::LeftButton);
    QCOMPARE(status(), BASS_ACTIVE_PAUSED);
    QTest::mouseClick(Form1->btnStop, Qt::LeftButton);
    QVERIFY(stoppedByUser);
    // Next moved on from row 0 to row 1, and pausing and stopping left it there, so Previous has
    // to lead back to 1 - 1 = 0.
    QTest::mouseClick(Form1->btnPrevious, Qt::LeftButton);
    QCOMPARE(currentSong, 0);

    // visualRect is relative to the viewport, so the double-click is sent to the viewport and not
    // to the list itself.
    const QRect row3 = Form1->lbPlaylist->visualRect(Form1->lbPlaylist->items().index(3));
    QTest::mouseDClick(Form1->lbPlaylist->viewport(), Qt::LeftButton, {}, row3.center());
    QCOMPARE(currentSong, 3);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("row3"));
    // Stop had set this to true; starting a song by double-click switches the advance on again.
    QVERIFY(!stoppedByUser);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

QTEST_MAIN(TestTransport)
#include "tst_transport.moc"
