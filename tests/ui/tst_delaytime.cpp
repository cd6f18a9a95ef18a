// The delay between songs at real time: a timer, not a sleep, and the silence the device gets
// between two songs.

#include "Advance.h"
#include "Windows4.h"
#include "DeviceGaps.h"
#include "Guard.h"
#include "ScrollBar.h"
#include "audio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace advance;

class TestDelayTime : public QObject {
    Q_OBJECT

private slots:
    void init() { m_w.reset(new Windows4); }
    void cleanup() { m_w.reset(); }

    void delayWaitsOnATimer();
    void delayIsTheSilenceHeardBetweenSongs();

private:
    QScopedPointer<Windows4> m_w;
};

void TestDelayTime::delayWaitsOnATimer()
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

void TestDelayTime::delayIsTheSilenceHeardBetweenSongs()
{
    // The disk driver writes what the device gets; the device stays open through a 1 s wait.
    DiskDevice disk;
    DiskDevice::newWindows(m_w);
    // Songs shorter than a device buffer: the silence still counts from the end of the sound.
    Windows4::setPlaylist({"one", "two", "three"},
                          {Windows4::fixture("short90ms.mp3"), Windows4::fixture("short50ms.mp3"),
                           Windows4::fixture("short90ms.mp3")});
    Form1->sbdelay->setValue(1);
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    QTRY_VERIFY_WITH_TIMEOUT(currentSong == 2 && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_STOPPED, 15000);
    QTest::qWait(300); // the last buffer reaches the file
    m_w.reset();       // closes the device: the file is complete

    const QList<double> gaps = silencesMs(disk.written());
    QCOMPARE(gaps.size(), 2);
    for (double gap : gaps)
        QVERIFY2(std::abs(gap - 1000) < 25, qPrintable(QString::number(gap)));
}

QTEST_MAIN(TestDelayTime)
#include "tst_delaytime.moc"
