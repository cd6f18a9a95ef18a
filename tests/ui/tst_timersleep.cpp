// The main window's timers sleep while nothing they show can change by itself, wake for what
// can change it, and keep the beat they had since start-up.

#include "Guard.h"
#include "ScrollBar.h"
#include "Windows4.h"

#include <QElapsedTimer>
#include <QScopedPointer>
#include <QTest>
#include <QTimer>

namespace {

QList<QTimer *> timers()
{
    return {Form1->tTrackTimer, Form1->tplaynext, Form1->what};
}

bool allAsleep()
{
    for (QTimer *t : timers())
        if (t->isActive())
            return false;
    return true;
}

bool allAwake()
{
    for (QTimer *t : timers())
        if (!t->isActive())
            return false;
    return true;
}

} // namespace

class TestTimerSleep : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        QStringList titles, paths;
        for (int i = 1; i <= 3; ++i) {
            titles << QStringLiteral("cbr44s.mp3");
            paths << Windows4::fixture(titles.last());
        }
        Windows4::setPlaylist(titles, paths);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() { m_w.reset(); }

    void idleAndPausedSleepPlayingDoesNot();
    void seekWhilePausedMovesTheBar();
    void wakingKeepsTheBeat();

private:
    void playFirstRow()
    {
        Form1->lbPlaylist->setItemIndex(0);
        Form1->control().play();
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    }
    QScopedPointer<Windows4> m_w;
};

void TestTimerSleep::idleAndPausedSleepPlayingDoesNot()
{
    QTRY_VERIFY_WITH_TIMEOUT(allAsleep(), 1500); // nothing played since start-up

    playFirstRow();
    QVERIFY(allAwake()); // at once, before any tick
    QTest::qWait(1200);
    QVERIFY(allAwake()); // a playing song moves the bar and may end

    Form1->control().pause();
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PAUSED);
    QVERIFY(allAwake());
    QTRY_VERIFY_WITH_TIMEOUT(allAsleep(), 1500);

    Form1->control().play(); // resumes
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QVERIFY(allAwake());

    Form1->control().stop();
    QTRY_VERIFY_WITH_TIMEOUT(allAsleep(), 1500); // a song the user stopped does not advance
}

void TestTimerSleep::seekWhilePausedMovesTheBar()
{
    playFirstRow();
    Form1->control().pause();
    QTRY_VERIFY_WITH_TIMEOUT(allAsleep(), 1500);
    const int before = Form1->scbTrackBar->value();
    const QString shown = Form1->pntimego->text();

    Form1->control().seekTo(2000000);
    // The bar and the elapsed time show the new place from the next tick on, as ever.
    QTRY_VERIFY_WITH_TIMEOUT(Form1->scbTrackBar->value() > before, 600);
    QVERIFY(Form1->pntimego->text() != shown);
    QTRY_VERIFY_WITH_TIMEOUT(allAsleep(), 1500);
}

void TestTimerSleep::wakingKeepsTheBeat()
{
    // The position timer's ticks before a sleep and after a wake fall on one 500 ms beat.
    QList<qint64> ticks;
    QElapsedTimer clock;
    clock.start();
    connect(Form1->tTrackTimer, &QTimer::timeout, this, [&] { ticks.append(clock.elapsed()); });
    QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty(), 1500);
    const qint64 beat = ticks.first();
    QTRY_VERIFY_WITH_TIMEOUT(allAsleep(), 1500);
    QTest::qWait(730); // off the beat
    ticks.clear();

    playFirstRow();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 1500);
    for (qint64 t : ticks) {
        const qint64 off = (t - beat) % 500;
        // A coarse timer may move by 5 % of its period, a loaded machine more (71 ms was seen
        // beside the whole suite); a timer started afresh at the wake would be some 230 ms off.
        QVERIFY2(off <= 120 || off >= 380, qPrintable(QStringLiteral("tick %1 ms off the beat").arg(off)));
    }
}

QTEST_MAIN(TestTimerSleep)
#include "tst_timersleep.moc"
