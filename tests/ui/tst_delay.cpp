// The delay between songs, at a pace the test sets: the user's input brings its end forward, a
// release or pointer motion does not, commands given while it runs act on the next song, and no
// boxes stack up from it. At real time: tst_delaytime.

#include "Advance.h"
#include "Windows4.h"
#include "DeviceGaps.h"
#include "Guard.h"
#include "ScrollBar.h"
#include "audio.h"
#include "player_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace advance;

class TestDelay : public QObject {
    Q_OBJECT

private slots:
    void init() { m_w.reset(new Windows4); }
    void cleanup()
    {
        m_w.reset();
        twSetAdvanceSecondMs(1000);
    }

    void commandDuringTheDelayActsOnTheNextSong_data();
    void commandDuringTheDelayActsOnTheNextSong();
    void pointerMotionLeavesTheWaitAlone();
    void releaseLeavesTheWaitAlone_data();
    void releaseLeavesTheWaitAlone();
    void noAdvanceWhileABoxIsOpen();
    void advanceGoesOnWhileAFileDialogIsOpen();

private:
    // Alpha has ended by itself with the delay at 1 and the advance's first tick has run: the
    // wait before bravo has begun.
    void beginWaitAfterAlpha();

    QScopedPointer<Windows4> m_w;
};

void TestDelay::beginWaitAfterAlpha()
{
    twSetAdvanceSecondMs(600); // well past the checks' own waits, on a loaded machine too
    Windows4::setPlaylist({"alpha", "bravo"}, fixtures(2));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->sbdelay->setValue(1);
    endedAt(0);
    guarded(Form1, [] { Form1->tplaynextTimer(); });
}

void TestDelay::commandDuringTheDelayActsOnTheNextSong_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("stopped"); // stoppedByUser afterwards
    const int playing = BASS_ACTIVE_PLAYING;
    // clang-format off
    QTest::newRow("Play restarts bravo") << "play" << 1 << playing << "bravo" << false;
    QTest::newRow("Pause leaves bravo paused") << "pause" << 1 << int(BASS_ACTIVE_PAUSED) << "bravo" << false;
    QTest::newRow("Next starts the song after bravo") << "next" << 2 << playing << "charlie" << false;
    QTest::newRow("Previous starts alpha again") << "previous" << 0 << playing << "alpha" << false;
    QTest::newRow("Stop leaves bravo loaded and stopped") << "stop" << 1 << int(BASS_ACTIVE_STOPPED) << "bravo" << true;
    QTest::newRow("double-click plays the clicked row") << "dblclick" << 3 << playing << "delta" << false;
    QTest::newRow("a click on a row, then Enter, plays that row") << "click+enter" << 3 << playing << "delta" << false;
    QTest::newRow("Enter plays the selection, moved to bravo") << "enter" << 1 << playing << "bravo" << false;
    QTest::newRow("a key in the playlist") << "down" << 1 << playing << "bravo" << false;
    // clang-format on
}

void TestDelay::commandDuringTheDelayActsOnTheNextSong()
{
    QFETCH(QString, command);
    Windows4::setPlaylist({"alpha", "bravo", "charlie", "delta"}, fixtures(4));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->tplaynext->setInterval(50); // the ticks that must not start a second song come sooner
    Form1->sbdelay->setValue(10);
    endedAt(0);
    QElapsedTimer clock;
    clock.start();
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QTest::qWait(50);
    QCOMPARE(currentSong, 0); // waiting; the window reacts meanwhile
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("alpha"));

    ListBox *list = Form1->lbPlaylist;
    const QPoint row3 = list->visualRect(list->items().index(3)).center();
    if (command == "play") {
        QTest::mouseClick(Form1->btnPlay, Qt::LeftButton);
    } else if (command == "pause") {
        QTest::mouseClick(Form1->btnPause, Qt::LeftButton);
    } else if (command == "next") {
        QTest::mouseClick(Form1->btnNext, Qt::LeftButton);
    } else if (command == "previous") {
        QTest::mouseClick(Form1->btnPrevious, Qt::LeftButton);
    } else if (command == "stop") {
        QTest::mouseClick(Form1->btnStop, Qt::LeftButton);
    } else if (command == "dblclick") {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row3);
    } else if (command == "click+enter") {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row3);
        QTest::keyClick(list, Qt::Key_Return);
    } else if (command == "enter") {
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        QTest::keyClick(list, Qt::Key_Down); // moves the selection only, after the advance
    }
    QVERIFY2(clock.elapsed() < 5000, "the wait did not end at once");
    QVERIFY(m_w->boxes.shown.isEmpty());

    QTEST(currentSong, "current");
    QTEST(int(BASS_ChannelIsActive(songStream)), "status");
    QFETCH(QString, title);
    QCOMPARE(Form1->pnlDisplay->text(), title);
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tumblewick~") + title);
    QTEST(stoppedByUser, "stopped");
    if (command == "down")
        QCOMPARE(list->itemIndex(), 2);

    // The wait is over for good: no second start follows, tick after tick.
    const AudioHandle stream = songStream;
    QTest::qWait(200);
    QCOMPARE(songStream, stream);
    QTEST(currentSong, "current");
}

void TestDelay::pointerMotionLeavesTheWaitAlone()
{
    beginWaitAfterAlpha();
    if (QTest::currentTestFailed())
        return;
    QTest::mouseMove(Form1->lbPlaylist->viewport(), QPoint(20, 20));
    QTest::mouseMove(Form1->btnPlay);
    QTest::qWait(100);
    QCOMPARE(currentSong, 0);
    QTRY_COMPARE_WITH_TIMEOUT(currentSong, 1, 2000); // the delay ran its course
}

void TestDelay::releaseLeavesTheWaitAlone_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("Enter let go in the playlist") << "enter";
    QTest::newRow("a letter let go in the playlist") << "letter";
    QTest::newRow("a mouse button let go over a row") << "mouse";
}

void TestDelay::releaseLeavesTheWaitAlone()
{
    // The press came before the song's end (a very short song started by Enter); its release
    // during the wait gives no command, so the wait holds.
    QFETCH(QString, release);
    beginWaitAfterAlpha();
    if (QTest::currentTestFailed())
        return;
    ListBox *list = Form1->lbPlaylist;
    if (release == "enter")
        QTest::keyRelease(list, Qt::Key_Return);
    else if (release == "letter")
        QTest::keyRelease(list, Qt::Key_Q);
    else
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->items().index(1)).center());
    QTest::qWait(100);
    QCOMPARE(currentSong, 0);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("alpha"));
    QTRY_COMPARE_WITH_TIMEOUT(currentSong, 1, 2000); // the delay ran its course
    QVERIFY(Enq->lbenq->items().texts().isEmpty());
}

void TestDelay::noAdvanceWhileABoxIsOpen()
{
    // Real message boxes here: the advance must see them open.
    Dialogs *scripted = setDialogs(nullptr);
    QStringList p = fixtures(3);
    p[1] = Windows4::fixture(QStringLiteral("text.mp3"));
    Windows4::setPlaylist({"t0", "t1", "t2"}, p);
    endedAt(0);
    Form1->tplaynext->setInterval(100); // more ticks reach the open box in less time

    // Watch while the first box waits for the user, then answer it.
    QList<QWidget *> boxesSeen;
    bool startedMeanwhile = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w) && w->isVisible() && !boxesSeen.contains(w))
                boxesSeen.append(w);
        }
        if (songStream != 0)
            startedMeanwhile = true;
        if (clock.elapsed() > 450) {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        }
    });
    watch.start();
    // The window's advance timer keeps ticking inside the box's event loop.
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    watch.stop();
    setDialogs(scripted);

    QCOMPARE(boxesSeen.size(), 1);
    QVERIFY(!startedMeanwhile);
    QCOMPARE(currentSong, 1);
    // Once it is answered, the next tick goes past the unplayable row.
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(currentSong, 2);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestDelay::advanceGoesOnWhileAFileDialogIsOpen()
{
    // The real Qt dialog: browsing for a file must not stop the music after the current song.
    Dialogs *scripted = setDialogs(nullptr);
    Windows4::setPlaylist({"t0", "t1", "t2"}, fixtures(3));
    endedAt(0);

    bool dialogSeen = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        dialogSeen = dialogSeen || modal != nullptr;
        if (modal && (currentSong == 1 || clock.elapsed() > 3000))
            qobject_cast<QDialog *>(modal)->reject();
    });
    watch.start();
    FileDialog dialog;
    dialog.filter = QStringLiteral("MP3 Songs|*mp3");
    const bool chosen = dialogs().runFileDialog(Form1, dialog);
    watch.stop();
    setDialogs(scripted);

    QVERIFY(dialogSeen);
    QVERIFY(!chosen);
    QCOMPARE(currentSong, 1);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

QTEST_MAIN(TestDelay)
#include "tst_delay.moc"
