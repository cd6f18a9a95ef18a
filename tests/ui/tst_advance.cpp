// The automatic advance: which row follows a song that ended by itself (queue, random, order),
// when nothing follows, the delay as a timer whose end the user's input brings forward, the
// delay as the silence the device gets between two songs, and no stacking of boxes from the timer.

#include "Windows4.h"
#include "DeviceGaps.h"
#include "Guard.h"
#include "ScrollBar.h"
#include "audio.h"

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

namespace {

QStringList fixtures(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(Windows4::fixture(QStringLiteral("short%1.mp3").arg(i % 5 + 1)));
    return out;
}

// The song in row `row` has just ended by itself: its stream is stopped, the advance is on.
void endedAt(int row)
{
    Form1->lbPlaylist->setItemIndex(row);
    Form1->playSelected();
    BASS_ChannelStop(songStream);
}

QStringList queue() { return Enq->lbenq->items().texts(); }

// Sets an environment variable for as long as it lives.
struct Env {
    Env(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~Env() { qputenv(m_name, m_old); }
    const char *m_name;
    QByteArray m_old;
};


} // namespace

class TestAdvance : public QObject {
    Q_OBJECT

private slots:
    void init() { m_w.reset(new Windows4); }
    void cleanup() { m_w.reset(); }

    void nextRow_data();
    void nextRow();
    void queuedTitleGoneFailsOnceThenGoesOn();
    void emptyPlaylistDoesNothingAtEveryTick();
    void randomDrawsEveryRow_data();
    void randomDrawsEveryRow();
    void nothingFollows_data();
    void nothingFollows();
    void delayWaitsOnATimer();
    void delayIsTheSilenceHeardBetweenSongs();
    void commandDuringTheDelayActsOnTheNextSong_data();
    void commandDuringTheDelayActsOnTheNextSong();
    void pointerMotionLeavesTheWaitAlone();
    void noAdvanceWhileABoxIsOpen();
    void advanceGoesOnWhileAFileDialogIsOpen();
    void unplayableRowsFailOneRoundOnly();
    void changedRowsLetTheAdvanceTryAgain();
    void checkBoxTogglesRandom();
    void songEndsByItselfAndTheNextStarts();
    void advanceAfterTheEndNeedsNoTick();
    void stopJustBeforeTheEndStopsTheAdvance_data();
    void stopJustBeforeTheEndStopsTheAdvance();

private:
    QScopedPointer<Windows4> m_w;
};

void TestAdvance::nextRow_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("ended");      // currentSong when the song ended
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("random");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QStringList>("queueAfter");
    QTest::addColumn<bool>("activeAfter");

    const QStringList five{"t0", "t1", "t2", "t3", "t4"};
    // clang-format off
    QTest::newRow("in order") << five << 2 << 2 << false << QStringList() << 3 << 3 << QStringList() << false;
    QTest::newRow("in order from currentSong, not the selection") << five << 1 << 4 << false << QStringList() << 2 << 2 << QStringList() << false;
    QTest::newRow("last row wraps to 0") << five << 4 << 4 << false << QStringList() << 0 << 0 << QStringList() << false;
    QTest::newRow("a single row starts again") << QStringList{"t0"} << 0 << 0 << false << QStringList() << 0 << 0 << QStringList() << false;
    QTest::newRow("currentSong past the end starts row 0") << five << 7 << 1 << false << QStringList() << 0 << 0 << QStringList() << false;
    QTest::newRow("currentSong -1 starts row 0") << five << -1 << -1 << false << QStringList() << 0 << 0 << QStringList() << false;
    QTest::newRow("random with one row draws it") << QStringList{"t0"} << 0 << -1 << true << QStringList() << 0 << -1 << QStringList() << false;
    QTest::newRow("queue first, over random; selection stays") << five << 1 << 1 << true << QStringList{"t3", "t0"} << 3 << 1 << QStringList{"t0"} << true;
    QTest::newRow("the last queued title clears the flag") << five << 1 << 1 << false << QStringList{"T4"} << 4 << 1 << QStringList() << false;
    QTest::newRow("a title in two rows plays the upper") << QStringList{"a", "Song", "b", "song"} << 2 << 2 << false << QStringList{"SONG"} << 1 << 2 << QStringList() << false;
    // clang-format on
}

void TestAdvance::nextRow()
{
    QFETCH(QStringList, titles);
    QFETCH(int, ended);
    QFETCH(int, selected);
    QFETCH(bool, random);
    QFETCH(QStringList, queued);
    QFETCH(int, current);
    Windows4::setPlaylist(titles, fixtures(int(titles.size())));
    endedAt(qBound(0, ended, int(titles.size()) - 1));
    currentSong = ended;
    Form1->lbPlaylist->setItemIndex(selected);
    Form1->randomPlay = random;
    Enq->lbenq->items().append(queued);
    Form1->queueActive = !queued.isEmpty();
    const AudioHandle before = songStream;

    guarded(Form1, [] { Form1->tplaynextTimer(); });

    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(currentSong, current);
    QTEST(Form1->lbPlaylist->itemIndex(), "selection");
    QTEST(queue(), "queueAfter");
    QTEST(Form1->queueActive, "activeAfter");
    QVERIFY(songStream != before);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pnlDisplay->text(), titles.at(current));
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:01"));
}

void TestAdvance::queuedTitleGoneFailsOnceThenGoesOn()
{
    Windows4::setPlaylist({"t0", "t1", "t2"}, fixtures(3));
    endedAt(1);
    Enq->lbenq->items().append(QStringLiteral("removed song"));
    Form1->queueActive = true;

    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.errors(), QStringList{"List index out of bounds (-1)"});
    QCOMPARE(currentSong, -1);
    QVERIFY(queue().isEmpty());
    QVERIFY(!Form1->queueActive);

    // The stream is still stopped: the next tick goes on in order, with row 0.
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.shown.size(), 1);
    QCOMPARE(currentSong, 0);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("t0"));
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestAdvance::emptyPlaylistDoesNothingAtEveryTick()
{
    Windows4::setPlaylist({"t0", "t1"}, fixtures(2));
    endedAt(1);
    Form1->Button1Click();
    Enq->lbenq->items().append(QStringLiteral("t0")); // queued before the playlist was cleared
    Form1->queueActive = true;
    // A queued title that is gone shows its error once; after that every tick is quiet.
    for (int i = 0; i < 4; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.errors(), QStringList{"List index out of bounds (-1)"});
    QVERIFY(!Form1->queueActive);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_STOPPED);

    Form1->randomPlay = true;
    for (int i = 0; i < 4; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.shown.size(), 1);
}

void TestAdvance::randomDrawsEveryRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("two rows: the last one too") << 2;
    QTest::newRow("three rows") << 3;
}

void TestAdvance::randomDrawsEveryRow()
{
    QFETCH(int, rows);
    QStringList titles;
    for (int i = 0; i < rows; ++i)
        titles.append(QStringLiteral("t%1").arg(i));
    Windows4::setPlaylist(titles, fixtures(rows));
    endedAt(0);
    Form1->lbPlaylist->setItemIndex(0);
    Form1->randomPlay = true;

    // With 60 draws, missing a row by chance has odds below 1 in 10^10.
    QList<int> drawn(rows, 0);
    for (int i = 0; i < 60; ++i) {
        BASS_ChannelStop(songStream);
        guarded(Form1, [] { Form1->tplaynextTimer(); });
        QVERIFY(currentSong >= 0 && currentSong < rows);
        ++drawn[currentSong];
    }
    for (int row = 0; row < rows; ++row)
        QVERIFY2(drawn[row] > 0, qPrintable(QStringLiteral("row %1 never drawn").arg(row)));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 0); // random draws leave the selection
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestAdvance::nothingFollows_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("after start-up") << "startup";
    QTest::newRow("after Stop") << "stop";
    QTest::newRow("paused") << "paused";
    QTest::newRow("playing") << "playing";
    QTest::newRow("started by Next after Stop, then ended") << "next";
}

void TestAdvance::nothingFollows()
{
    QFETCH(QString, state);
    Windows4::setPlaylist({"t0", "t1", "t2"}, fixtures(3));
    if (state != QStringLiteral("startup")) {
        endedAt(0);
        Form1->btnPlayClick(); // playing row 0 again
    }
    if (state == QStringLiteral("stop"))
        Form1->btnStopClick();
    if (state == QStringLiteral("paused"))
        Form1->btnPauseClick();
    if (state == QStringLiteral("next")) {
        Form1->btnStopClick();
        Form1->btnNextClick();
        BASS_ChannelStop(songStream);
    }
    const int current = currentSong;
    const AudioHandle stream = songStream;
    const std::uint32_t status = BASS_ChannelIsActive(songStream);

    for (int i = 0; i < 3; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });

    QCOMPARE(currentSong, current);
    QCOMPARE(songStream, stream);
    QCOMPARE(BASS_ChannelIsActive(songStream), status);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestAdvance::delayWaitsOnATimer()
{
    Windows4::setPlaylist({"t0", "t1", "t2"}, fixtures(3));
    Form1->sbdelay->setValue(1);
    endedAt(0);
    QElapsedTimer clock;
    clock.start();
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QVERIFY(clock.elapsed() < 300); // no sleep inside the tick
    QCOMPARE(currentSong, 0);

    // The program goes on meanwhile; more ticks start no second wait.
    bool reacted = false;
    QTimer::singleShot(100, [&reacted] { reacted = true; });
    QTRY_VERIFY_WITH_TIMEOUT(reacted, 500);
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QTest::qWait(300);
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(currentSong, 0);

    QTRY_COMPARE_WITH_TIMEOUT(currentSong, 1, 2000);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("t1"));
    QTest::qWait(200);
    QCOMPARE(currentSong, 1); // one wait, one advance
}

void TestAdvance::delayIsTheSilenceHeardBetweenSongs()
{
    // The disk driver writes what the device gets; the device stays open through a 1 s wait.
    m_w.reset();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("device.raw"));
    Env driver("SDL_AUDIODRIVER", "disk");
    Env file("SDL_DISKAUDIOFILE", QFile::encodeName(out));
    m_w.reset(new Windows4);
    Windows4::setPlaylist({"one", "two", "three"}, fixtures(3));
    Form1->sbdelay->setValue(1);
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    QTRY_VERIFY_WITH_TIMEOUT(currentSong == 2 && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_STOPPED, 15000);
    QTest::qWait(300); // the last buffer reaches the file
    m_w.reset();       // closes the device: the file is complete

    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<double> gaps = silencesMs(f.readAll());
    QCOMPARE(gaps.size(), 2);
    for (double gap : gaps)
        QVERIFY2(std::abs(gap - 1000) < 25, qPrintable(QString::number(gap)));
}

void TestAdvance::commandDuringTheDelayActsOnTheNextSong_data()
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

void TestAdvance::commandDuringTheDelayActsOnTheNextSong()
{
    QFETCH(QString, command);
    Windows4::setPlaylist({"alpha", "bravo", "charlie", "delta"}, fixtures(4));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->sbdelay->setValue(10);
    endedAt(0);
    QElapsedTimer clock;
    clock.start();
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QTest::qWait(100);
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

    // The wait is over for good: no second start follows.
    const AudioHandle stream = songStream;
    QTest::qWait(700);
    QCOMPARE(songStream, stream);
    QTEST(currentSong, "current");
}

void TestAdvance::pointerMotionLeavesTheWaitAlone()
{
    Windows4::setPlaylist({"alpha", "bravo"}, fixtures(2));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->sbdelay->setValue(1);
    endedAt(0);
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QTest::mouseMove(Form1->lbPlaylist->viewport(), QPoint(20, 20));
    QTest::mouseMove(Form1->btnPlay);
    QTest::qWait(300);
    QCOMPARE(currentSong, 0);
    QTRY_COMPARE_WITH_TIMEOUT(currentSong, 1, 2000); // the delay ran its course
}

void TestAdvance::noAdvanceWhileABoxIsOpen()
{
    // Real message boxes here: the advance must see them open.
    Platform *scripted = setPlatform(nullptr);
    QStringList p = fixtures(3);
    p[1] = Windows4::fixture(QStringLiteral("text.mp3"));
    Windows4::setPlaylist({"t0", "t1", "t2"}, p);
    endedAt(0);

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
        if (clock.elapsed() > 1300) {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        }
    });
    watch.start();
    // The real 500 ms timer keeps ticking inside the box's event loop.
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    watch.stop();
    setPlatform(scripted);

    QCOMPARE(boxesSeen.size(), 1);
    QVERIFY(!startedMeanwhile);
    QCOMPARE(currentSong, 1);
    // Once it is answered, the next tick goes past the unplayable row.
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(currentSong, 2);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestAdvance::advanceGoesOnWhileAFileDialogIsOpen()
{
    // The real Qt dialog: browsing for a file must not stop the music after the current song.
    Platform *scripted = setPlatform(nullptr);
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
    const bool chosen = platform().runFileDialog(Form1, dialog);
    watch.stop();
    setPlatform(scripted);

    QVERIFY(dialogSeen);
    QVERIFY(!chosen);
    QCOMPARE(currentSong, 1);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestAdvance::unplayableRowsFailOneRoundOnly()
{
    const QString bad = Windows4::fixture(QStringLiteral("text.mp3"));
    Windows4::setPlaylist({"t0", "t1", "t2"}, {bad, bad, bad});
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected(); // fails once, the advance is on
    m_w->boxes.clear();

    for (int i = 0; i < 8; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.messages().size(), 3); // rows 1, 2, then 0: each once
    QCOMPARE(currentSong, 0);

    // A command of the user lets the advance try again.
    Form1->btnNextClick();
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.messages().size(), 5);
}

void TestAdvance::changedRowsLetTheAdvanceTryAgain()
{
    // Row numbers of failed rows mean nothing once rows come and go: a playable song put where
    // a failed one stood must be found by the next tick.
    const QString bad = Windows4::fixture(QStringLiteral("text.mp3"));
    Windows4::setPlaylist({"t0", "t1", "t2"}, {bad, bad, bad});
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    for (int i = 0; i < 6; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    m_w->boxes.clear();

    Form1->lbPlaylist->setItemIndex(2);
    Form1->removeSong();
    Form1->addSong(Windows4::fixture(QStringLiteral("short1.mp3")));
    QCOMPARE(Form1->lbPlaylist->items().count(), 3);
    for (int i = 0; i < 3 && songStream == 0; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(currentSong, 2);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestAdvance::checkBoxTogglesRandom()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(!Form1->randomPlay && !Form1->CheckBox1->isChecked());
    QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
    QVERIFY(Form1->randomPlay && Form1->CheckBox1->isChecked());
    QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
    QVERIFY(!Form1->randomPlay && !Form1->CheckBox1->isChecked());
}

void TestAdvance::songEndsByItselfAndTheNextStarts()
{
    // Real songs and the real 500 ms timer: nothing is called by hand after the start.
    Windows4::setPlaylist({"one", "two"}, {Windows4::fixture("short1.mp3"), Windows4::fixture("short2.mp3")});
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    const AudioHandle first = songStream;

    // Sampled every 2 ms: when the first song stopped, and when the next one was playing.
    QElapsedTimer clock;
    clock.start();
    qint64 ended = -1, started = -1;
    QTimer sample;
    sample.setInterval(2);
    connect(&sample, &QTimer::timeout, this, [&] {
        if (ended < 0 && BASS_ChannelIsActive(first) == BASS_ACTIVE_STOPPED)
            ended = clock.elapsed();
        if (started < 0 && songStream != first && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PLAYING)
            started = clock.elapsed();
    });
    sample.start();
    QTRY_VERIFY_WITH_TIMEOUT(started >= 0, 4000);
    sample.stop();

    QCOMPARE(currentSong, 1);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("two"));
    QVERIFY(ended >= 0 && ended <= started);
    qInfo("gap between the end of a song and the start of the next, delay 0: %lld ms", started - ended);
}

void TestAdvance::advanceAfterTheEndNeedsNoTick()
{
    Windows4::setPlaylist({"one", "two", "three"}, fixtures(3));
    Form1->tplaynext->stop(); // only the news of the end can start the next song
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    QTRY_VERIFY_WITH_TIMEOUT(currentSong == 2, 5000);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("three"));
}

void TestAdvance::stopJustBeforeTheEndStopsTheAdvance_data()
{
    QTest::addColumn<int>("bytesBeforeEnd");
    QTest::newRow("150 ms before") << 26460;
    QTest::newRow("in the last buffer") << 8000;
}

void TestAdvance::stopJustBeforeTheEndStopsTheAdvance()
{
    QFETCH(int, bytesBeforeEnd);
    Windows4::setPlaylist({"one", "two"}, fixtures(2));
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    const AudioHandle first = songStream;
    const std::uint64_t length = BASS_ChannelGetLength(first, BASS_POS_BYTE);
    // No events meanwhile: news of the end may be waiting in the queue when Stop is pressed.
    QElapsedTimer t;
    t.start();
    while (BASS_ChannelGetPosition(first, BASS_POS_BYTE) + bytesBeforeEnd < length && t.elapsed() < 5000)
        QTest::qSleep(1);
    Form1->btnStopClick();
    QTest::qWait(1500); // the news and three ticks
    QCOMPARE(songStream, first);
    QCOMPARE(currentSong, 0);
    QCOMPARE(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
}

QTEST_MAIN(TestAdvance)
#include "tst_advance.moc"
