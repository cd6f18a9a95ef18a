// The automatic advance: which row follows a song that ended by itself (queue, random, order),
// when nothing follows, rows that cannot be played, and the end of a song stopped just before it.

#include "Advance.h"
#include "Windows4.h"
#include "DeviceGaps.h"
#include "Guard.h"
#include "ScrollBar.h"
#include "audio.h"
#include "audio_testing.h"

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

namespace {

// Milliseconds of what the device got (16-bit stereo, 44.1 kHz) whose tone lies between low and
// high Hz, judged by 10 ms at a time from the left channel's zero crossings.
int toneMs(const QByteArray &raw, int low, int high)
{
    const auto *s = reinterpret_cast<const std::int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    constexpr qsizetype kWindow = 441;
    int ms = 0;
    for (qsizetype at = 0; at + kWindow <= frames; at += kWindow) {
        int crossings = 0;
        for (qsizetype i = at + 1; i < at + kWindow; ++i)
            crossings += (s[2 * i - 2] < 0) != (s[2 * i] < 0);
        const int hz = crossings * 50; // crossings per 10 ms, two per period
        if (hz >= low && hz <= high)
            ms += 10;
    }
    return ms;
}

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
    void unplayableRowsFailOneRoundOnly();
    void changedRowsLetTheAdvanceTryAgain();
    void checkBoxTogglesRandom();
    void songEndsByItselfAndTheNextStarts();
    void advanceAfterTheEndNeedsNoTick();
    void stopJustBeforeTheEndStopsTheAdvance_data();
    void stopJustBeforeTheEndStopsTheAdvance();
    void veryShortSongStartedByEnterWaitsTheWholeDelay();
    void veryShortSongAfterTwoBoxesIsHeard_data();
    void veryShortSongAfterTwoBoxesIsHeard();

private:
    QScopedPointer<Windows4> m_w;
};

// The first five columns are the state before the tick; the last four, from "current" on, are what
// one tick must leave.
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
    // Row 1 ended while row 4 was selected: 1 + 1 gives row 2, and the selection moves there too.
    QTest::newRow("in order from currentSong, not the selection") << five << 1 << 4 << false << QStringList() << 2 << 2 << QStringList() << false;
    // 4 + 1 is past the last of five rows, so the advance starts over at row 0.
    QTest::newRow("last row wraps to 0") << five << 4 << 4 << false << QStringList() << 0 << 0 << QStringList() << false;
    QTest::newRow("a single row starts again") << QStringList{"t0"} << 0 << 0 << false << QStringList() << 0 << 0 << QStringList() << false;
    QTest::newRow("currentSong past the end starts row 0") << five << 7 << 1 << false << QStringList() << 0 << 0 << QStringList() << false;
    // -1 + 1 is 0, so a currentSong of -1 leads to the first row without a case of its own.
    QTest::newRow("currentSong -1 starts row 0") << five << -1 << -1 << false << QStringList() << 0 << 0 << QStringList() << false;
    // The selection stays at -1 although row 0 plays: a random draw does not select its row.
    QTest::newRow("random with one row draws it") << QStringList{"t0"} << 0 << -1 << true << QStringList() << 0 << -1 << QStringList() << false;
    // "t3" is taken from the front and plays row 3. "t0" stays queued, so the flag stays set.
    QTest::newRow("queue first, over random; selection stays") << five << 1 << 1 << true << QStringList{"t3", "t0"} << 3 << 1 << QStringList{"t0"} << true;
    // "T4" finds "t4", as titles are compared without regard to case. The queue is then empty,
    // which must clear the flag.
    QTest::newRow("the last queued title clears the flag") << five << 1 << 1 << false << QStringList{"T4"} << 4 << 1 << QStringList() << false;
    // "SONG" matches rows 1 and 3; the search runs from the top, so row 1 plays.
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
    const AudioHandle before = songStream;

    guarded(Form1, [] { Form1->tplaynextTimer(); });

    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(currentSong, current);
    QTEST(Form1->lbPlaylist->itemIndex(), "selection");
    QTEST(queue(), "queueAfter");
    QTEST(Form1->queueActive(), "activeAfter");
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

    guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.errors(), QStringList{"List index out of bounds (-1)"});
    QCOMPARE(currentSong, -1);
    QVERIFY(queue().isEmpty());
    QVERIFY(!Form1->queueActive());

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
    // A queued title that is gone shows its error once; after that every tick is quiet.
    for (int i = 0; i < 4; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.errors(), QStringList{"List index out of bounds (-1)"});
    QVERIFY(!Form1->queueActive());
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
    // For three rows, one given row is missed 60 times with odds of (2/3)^60, about 3 in 10^11, so
    // any of the three with about 8 in 10^11.
    for (int i = 0; i < 60; ++i) {
        // The stream is stopped directly to stand for a song that ended. The Stop button would not
        // do, since it also switches the advance off.
        BASS_ChannelStop(songStream);
        guarded(Form1, [] { Form1->tplaynextTimer(); });
        // Comes before the count, because currentSong is used as an index into the list.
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
    // The start-up row skips this, so it keeps the state that creating the windows left.
    if (state != QStringLiteral("startup")) {
        endedAt(0);
        Form1->btnPlayClick(); // playing row 0 again
    }
    if (state == QStringLiteral("stop"))
        Form1->btnStopClick();
    if (state == QStringLiteral("paused"))
        Form1->btnPauseClick();
    // Stop switches the advance off and Next starts a song without switching it on again. When
    // that song ends, nothing may follow it.
    if (state == QStringLiteral("next")) {
        Form1->btnStopClick();
        Form1->btnNextClick();
        BASS_ChannelStop(songStream);
    }
    // Row, handle and status are noted after the set-up, so the ticks are compared with whatever
    // state each case produced.
    const int current = currentSong;
    const AudioHandle stream = songStream;
    const std::uint32_t status = BASS_ChannelIsActive(songStream);

    for (int i = 0; i < 3; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });

    QCOMPARE(currentSong, current);
    // The same handle means that the song was not started over, which the row number alone would
    // not show.
    QCOMPARE(songStream, stream);
    QCOMPARE(BASS_ChannelIsActive(songStream), status);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestAdvance::unplayableRowsFailOneRoundOnly()
{
    const QString bad = Windows4::fixture(QStringLiteral("text.mp3"));
    Windows4::setPlaylist({"t0", "t1", "t2"}, {bad, bad, bad});
    Form1->lbPlaylist->setItemIndex(0);
    // A failed start counts as a start for the advance, so the ticks below go looking for a row
    // that plays.
    Form1->playSelected(); // fails once, the advance is on
    // Drops the box of this first failure, so the counts below belong to the ticks.
    m_w->boxes.clear();

    // More ticks than rows: three use up the round and the other five must be quiet.
    for (int i = 0; i < 8; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(m_w->boxes.messages().size(), 3); // rows 1, 2, then 0: each once
    QCOMPARE(currentSong, 0);

    // A command of the user lets the advance try again.
    Form1->btnNextClick();
    guarded(Form1, [] { Form1->tplaynextTimer(); });
    // The three from before, one for the row that Next tried itself, and one for the tick after
    // it.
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
    // Six ticks are enough to fail all three rows and end the round, so the advance has given up
    // before the rows change.
    for (int i = 0; i < 6; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    m_w->boxes.clear();

    Form1->lbPlaylist->setItemIndex(2);
    Form1->removeSong();
    // Row 2 was removed and the new song is appended, so it takes number 2 again. The count is 3
    // as before, which is why neither number can tell the advance that something changed.
    Form1->addSong(Windows4::fixture(QStringLiteral("short1.mp3")));
    QCOMPARE(Form1->lbPlaylist->items().count(), 3);
    // Stops at the first tick that gives a stream, since a further one would have a playing song
    // before it. Three ticks are enough to pass both bad rows.
    for (int i = 0; i < 3 && songStream == 0; ++i)
        guarded(Form1, [] { Form1->tplaynextTimer(); });
    QCOMPARE(currentSong, 2);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestAdvance::checkBoxTogglesRandom()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // The flag and the box are checked together each time, as the advance reads the flag while the
    // user sees the box.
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
    // Kept because songStream is replaced when the next song starts, and the sampler needs to tell
    // the two apart.
    const AudioHandle first = songStream;

    // Sampled every 2 ms: when the first song stopped, and when the next one was playing.
    QElapsedTimer clock;
    clock.start();
    // -1 means not seen yet; each time is written once, at the first sample that finds its
    // condition true.
    qint64 ended = -1, started = -1;
    QTimer sample;
    sample.setInterval(2);
    connect(&sample, &QTimer::timeout, this, [&] {
        if (ended < 0 && BASS_ChannelIsActive(first) == BASS_ACTIVE_STOPPED)
            ended = clock.elapsed();
        // A different handle is not enough: the time counts from the moment the new stream plays.
        if (started < 0 && songStream != first && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PLAYING)
            started = clock.elapsed();
    });
    sample.start();
    QTRY_VERIFY_WITH_TIMEOUT(started >= 0, 4000);
    sample.stop();

    QCOMPARE(currentSong, 1);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("two"));
    // Equal times are allowed, because a single sample may find the first song stopped and the
    // second already playing.
    QVERIFY(ended >= 0 && ended <= started);
    // The gap is only reported. It depends on the machine, so no limit is set on it.
    qInfo("gap between the end of a song and the start of the next, delay 0: %lld ms", started - ended);
}

void TestAdvance::advanceAfterTheEndNeedsNoTick()
{
    Windows4::setPlaylist({"one", "two", "three"}, fixtures(3));
    Form1->tplaynext->stop(); // only the news of the end can start the next song
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    // Two advances in a row: the end of "two", which the advance itself started, must be noticed
    // just like the end of "one".
    QTRY_VERIFY_WITH_TIMEOUT(currentSong == 2, 5000);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("three"));
}

void TestAdvance::stopJustBeforeTheEndStopsTheAdvance_data()
{
    QTest::addColumn<int>("bytesBeforeEnd");
    // At 176400 bytes a second, 0.15 s is 26460 bytes; the 8000 of the next row are about 45 ms.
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
    // The margin is added to the position and not taken from the length, since both are unsigned
    // and a length below the margin would wrap to a huge number. The time limit ends the loop if
    // the position stops moving.
    while (BASS_ChannelGetPosition(first, BASS_POS_BYTE) + bytesBeforeEnd < length && t.elapsed() < 5000)
        QTest::qSleep(1);
    // Stop has to outweigh an end that was already reported but not yet handled: such news,
    // delivered later, must not start row 1.
    Form1->btnStopClick();
    QTest::qWait(1500); // the news and three ticks
    // The handle, the row and the stopped state together show that no song was started, neither
    // the next one nor the same one again.
    QCOMPARE(songStream, first);
    QCOMPARE(currentSong, 0);
    QCOMPARE(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
}

void TestAdvance::veryShortSongStartedByEnterWaitsTheWholeDelay()
{
    // A 20 ms song ends long before the Enter that started it is let go: the release must not
    // end the wait, and the silence after the song is the whole delay, heard on the device.
    DiskDevice disk;
    // The device stays open through the wait, so that the file holds the silence too.
    DiskDevice::newWindows(m_w, 15000);
    Windows4::setPlaylist({"tiny"}, {Windows4::fixture("short20ms.mp3")});
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->sbdelay->setValue(10);
    Form1->lbPlaylist->setItemIndex(0);
    int starts = 0;
    connect(Form1, &TForm1::songStarted, this, [&starts] { ++starts; });
    QElapsedTimer clock;
    clock.start();
    QTest::keyPress(Form1->lbPlaylist, Qt::Key_Return);
    QCOMPARE(starts, 1);
    QTest::qWait(300);
    QTest::keyRelease(Form1->lbPlaylist, Qt::Key_Return);
    QTest::qWait(3000);
    QCOMPARE(starts, 1); // heard once in 3 s
    QTRY_COMPARE_WITH_TIMEOUT(starts, 2, 12000);
    const qint64 second = clock.elapsed();
    QVERIFY2(second >= 10000 && second < 10800, qPrintable(QString::number(second)));
    QTest::qWait(300); // the second copy reaches the file
    m_w.reset();

    const QList<double> gaps = silencesMs(disk.written());
    QCOMPARE(gaps.size(), 1);
    QVERIFY2(std::abs(gaps.at(0) - 10000) < 25, qPrintable(QString::number(gaps.at(0))));
}

void TestAdvance::veryShortSongAfterTwoBoxesIsHeard_data()
{
    QTest::addColumn<int>("idleCloseMs");
    QTest::newRow("the device stays open") << 15000;
    QTest::newRow("the device closes while the boxes wait") << 300;
}

void TestAdvance::veryShortSongAfterTwoBoxesIsHeard()
{
    // Two rows that cannot be opened, each box answered after a while, then a 20 ms song: it is
    // started once, and all of it reaches the device before the next song.
    QFETCH(int, idleCloseMs);
    DiskDevice disk;
    DiskDevice::newWindows(m_w, idleCloseMs);
    Dialogs *scripted = setDialogs(nullptr); // real boxes, with their own event loops
    const QString bad = QStringLiteral("/nonexistent/gone.mp3");
    Windows4::setPlaylist({"a", "x", "y", "tiny", "d"},
                          {Windows4::fixture("short1.mp3"), bad, bad, Windows4::fixture("short20ms.mp3"),
                           Windows4::fixture("short1.mp3")});
    QStringList started;
    connect(Form1, &TForm1::songStarted, this, [&started](const QString &title) { started.append(title); });
    int boxes = 0;
    QElapsedTimer shown;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            shown.invalidate();
            return;
        }
        if (!shown.isValid()) {
            shown.start();
            ++boxes;
        } else if (shown.elapsed() > 700) {
            box->accept();
        }
    });
    answer.start();
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    QTRY_VERIFY_WITH_TIMEOUT(started.contains(QStringLiteral("d")), 10000);
    QTest::qWait(300);
    answer.stop();
    setDialogs(scripted);
    QCOMPARE(started, (QStringList{"a", "tiny", "d"}));
    QCOMPARE(boxes, 2);
    m_w.reset(); // closes the device: the file is complete

    // The disk driver starts its file anew at each open; either way the short song's 700 Hz
    // (the others are 400 Hz) is in it, for its 20 ms: once, and whole.
    const int ms = toneMs(disk.written(), 650, 750);
    QVERIFY2(ms >= 10 && ms <= 30, qPrintable(QString::number(ms)));
}

QTEST_MAIN(TestAdvance)
#include "tst_advance.moc"
