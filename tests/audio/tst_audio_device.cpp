// The device side of the audio layer, through scripted devices: a device that is lost and comes
// back, one that stalls without a word, one that never comes back, idling with no device open,
// a close that never returns, the news that a song has ended, and where in the device's frames
// a song starts.

#include "audio.h"
#include "audio_testing.h"
#include "reference.h"
#include "scripted_device.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <QVector>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

AudioHandle open(const char *name)
{
    return BASS_StreamCreateFile(false, fixture(name).utf16(), 0, 0, BASS_UNICODE);
}

std::uint64_t position(AudioHandle h)
{
    return BASS_ChannelGetPosition(h, BASS_POS_BYTE);
}

// The frame the device was playing at `t`, by the last buffer it asked for before then.
double frameHeardAt(const QVector<RenderCall> &calls, Clock::time_point t)
{
    const RenderCall *last = nullptr;
    for (const RenderCall &c : calls)
        if (c.at <= t)
            last = &c;
    if (!last)
        return -1;
    return double(last->frame) + std::chrono::duration<double>(t - last->at).count() * 44100;
}

// The output's timing in these tests: the backoff a tenth of the player's, a short idle close,
// and a close deadline that a scripted device's close (up to a buffer's time) still meets. Tests that need a device kept through a pause or a delay between songs
// keep the player's idle close, and one runs entirely at the player's values.
OutputTiming fastTiming()
{
    OutputTiming t;
    t.idleClose = std::chrono::milliseconds(300);
    t.retryFirst = std::chrono::milliseconds(10);
    t.retryMax = std::chrono::milliseconds(200);
    t.stopDeadline = std::chrono::milliseconds(400);
    return t;
}

// What the device gets from a whole song, through the layer's own path.
QByteArray rendered(const QString &name)
{
    QByteArray out;
    const AudioHandle h = open(name.toUtf8().constData());
    twAudioRenderToEnd(h, [](const unsigned char *data, std::size_t bytes, void *context) {
        static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(data), qsizetype(bytes));
    }, &out);
    BASS_StreamFree(h);
    return out;
}

QSemaphore endedNews;
std::atomic<AudioHandle> lastEnded{0};
void onEnded(AudioHandle handle, void *)
{
    lastEnded = handle;
    endedNews.release();
}

} // namespace

class TestAudioDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lostDeviceComesBackWithNothingLostOrRepeated();
    void deviceThatNeverComesBackHoldsTheSong();
    void stalledDeviceIsReopenedWithNothingLostOrRepeated();
    void idleOutputClosesTheDeviceAndPlayOpensItAtOnce();
    void endIsToldOnceAndTheNextSongFollowsWithoutGap_data();
    void endIsToldOnceAndTheNextSongFollowsWithoutGap();
    void songsShorterThanABufferFollowEachOtherWithoutGap();
    void silenceBetweenSongsIsTheDelayInDeviceFrames_data();
    void silenceBetweenSongsIsTheDelayInDeviceFrames();
    void startLatencyIsOneBufferWhereverTheDeviceIs_data();
    void startLatencyIsOneBufferWhereverTheDeviceIs();
    void pausedOrStoppedStreamsTellNoEnd_data();
    void pausedOrStoppedStreamsTellNoEnd();
    void streamNameReachesTheNextDeviceOpened();
    // Last: the device it leaves behind closes while the test waits.
    void closeThatNeverReturnsDoesNotHoldUpFree();
};

void TestAudioDevice::initTestCase()
{
    // Here, while no other thread runs: what the sound server learns from the environment is
    // written once, and a value the user set stays.
    qunsetenv("PULSE_PROP_application.icon_name");
    qputenv("PULSE_PROP_media.role", "video");
    twAudioPrepareProcess();
    QCOMPARE(qgetenv("PULSE_PROP_application.icon_name"), QByteArray("tumblewick"));
    QCOMPARE(qgetenv("PULSE_PROP_media.role"), QByteArray("video"));
    qunsetenv("PULSE_PROP_application.icon_name");
    twAudioPrepareProcess();
    QVERIFY(!qEnvironmentVariableIsSet("PULSE_PROP_application.icon_name"));

    twAudioSetDeviceFactory([] { return std::make_unique<ScriptedDevice>(); });
}

void TestAudioDevice::init()
{
    script.reset();
    endedNews.acquire(endedNews.available());
    twAudioSetEndedCallback(&onEnded, nullptr);
    const QByteArray test = QTest::currentTestFunction();
    OutputTiming timing = fastTiming();
    if (test == "idleOutputClosesTheDeviceAndPlayOpensItAtOnce")
        timing = OutputTiming();
    else if (test.startsWith("silenceBetweenSongs") || test.startsWith("startLatency"))
        timing.idleClose = OutputTiming().idleClose;
    twAudioSetTiming(timing);
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void TestAudioDevice::cleanup()
{
    script.closeBlocksMs = 0;
    BASS_Free();
    twAudioSetEndedCallback(nullptr, nullptr);
    twAudioSetStreamName("");
}

void TestAudioDevice::lostDeviceComesBackWithNothingLostOrRepeated()
{
    const QByteArray ref = referenceDecode(fixture("cbr44s.mp3")).pcm;
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) >= 100000; }, 5000));

    script.refuse = true;
    script.gone = true;
    QVERIFY(waitFor([] { return !twAudioDeviceOpen() && script.open == 0; }, 2000));
    const std::uint64_t held = position(h);
    QTest::qSleep(60);
    QCOMPARE(position(h), held);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
    QVERIFY(waitFor([] { return script.refused >= 1; }, 1000));

    script.gone = false;
    script.refuse = false;
    QElapsedTimer back;
    back.start();
    QVERIFY(waitFor([] { return twAudioDeviceOpen(); }, 4000));
    QVERIFY(back.elapsed() < 700); // retries never wait longer than the backoff's longest
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 10000));
    QCOMPARE(position(h), std::uint64_t(ref.size()));
    // Every buffer is heard once the output has closed the idle device.
    QVERIFY(waitFor([] { return !twAudioDeviceOpen(); }, 5000));
    QString why;
    QVERIFY2(isRefWithSilenceAdded(script.takeHeard(), ref, &why), qPrintable(why));
}

void TestAudioDevice::stalledDeviceIsReopenedWithNothingLostOrRepeated()
{
    const QByteArray ref = referenceDecode(fixture("cbr44s.mp3")).pcm;
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) >= 100000; }, 5000));
    const int opened = script.opens;
    const int closed = script.closes;

    // It stops asking for sound and says nothing: the output notices within its stall limit
    // (a few hundred ms), closes it and opens another; meanwhile the song waits where it was.
    QElapsedTimer t;
    t.start();
    script.stall = true;
    QTest::qSleep(50);
    const std::uint64_t held = position(h);
    QVERIFY(waitFor([&] { return script.opens == opened + 1; }, 3000));
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(script.closes.load(), closed + 1);
    QCOMPARE(position(h), held);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);

    // The new device runs: the song goes on from there to its end.
    script.stall = false;
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 10000));
    QCOMPARE(position(h), std::uint64_t(ref.size()));
    QCOMPARE(script.opens.load(), opened + 1);
    QVERIFY(waitFor([] { return !twAudioDeviceOpen(); }, 5000));
    QString why;
    QVERIFY2(isRefWithSilenceAdded(script.takeHeard(), ref, &why), qPrintable(why));
}

void TestAudioDevice::deviceThatNeverComesBackHoldsTheSong()
{
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) >= 50000; }, 5000));
    script.refuse = true;
    script.gone = true;
    QVERIFY(waitFor([] { return script.open == 0; }, 2000));
    const std::uint64_t held = position(h);
    const int refusedBefore = script.refused;
    // Retries after 10, 20, 40, 80, 160, then every 200 ms: seven in the first 0.9 s at most.
    QTest::qSleep(900);
    // The time stands still, the song still reads playing, and retries back off.
    QCOMPARE(position(h), held);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
    const int tries = script.refused - refusedBefore;
    QVERIFY2(tries >= 3 && tries <= 8, qPrintable(QString::number(tries)));
    QVERIFY(endedNews.available() == 0);
    // Nothing plays any more: the retries stop.
    QVERIFY(BASS_ChannelPause(h));
    QTest::qSleep(60);
    const int afterPause = script.refused;
    QTest::qSleep(500);
    QCOMPARE(script.refused.load(), afterPause);
    QElapsedTimer t;
    t.start();
    QVERIFY(BASS_Free());
    QVERIFY(t.elapsed() < 500);
}

void TestAudioDevice::idleOutputClosesTheDeviceAndPlayOpensItAtOnce()
{
    // Open at start-up, so that BASS_Init answers truly; closed when nothing has played for a while.
    QCOMPARE(script.opens.load(), 1);
    QVERIFY(waitFor([] { return script.open == 0; }, 2000));
    const long buffers = script.buffers;
    QTest::qSleep(300);
    QCOMPARE(script.buffers.load(), buffers); // no device thread runs

    const QByteArray ref = referenceDecode(fixture("short1.mp3")).pcm;
    const AudioHandle h = open("short1.mp3");
    QElapsedTimer t;
    t.start();
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 0; }, 1000));
    QVERIFY2(t.elapsed() < 100, qPrintable(QString::number(t.elapsed())));
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 5000));
    QVERIFY(waitFor([] { return script.open == 0; }, 2000));
    QCOMPARE(script.opens.load(), 2);
    QString why;
    QVERIFY2(isRefWithSilenceAdded(script.takeHeard(), ref, &why), qPrintable(why));

    // A pause shorter than the idle spell keeps the device.
    const AudioHandle h2 = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h2, false));
    QVERIFY(waitFor([&] { return position(h2) > 50000; }, 2000));
    QVERIFY(BASS_ChannelPause(h2));
    QTest::qSleep(300);
    QVERIFY(BASS_ChannelPlay(h2, false));
    QCOMPARE(script.opens.load(), 3);
    QVERIFY(twAudioDeviceOpen());
}

void TestAudioDevice::closeThatNeverReturnsDoesNotHoldUpFree()
{
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 0; }, 2000));
    script.closeBlocksMs = 1500;
    QElapsedTimer t;
    t.start();
    QVERIFY(BASS_Free());
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    // The device left behind gets nothing more from the streams.
    const QByteArray before = script.takeHeard();
    QTest::qSleep(200);
    const QByteArray after = script.takeHeard();
    QCOMPARE(after.left(before.size()), before);
    QCOMPARE(after.mid(before.size()), QByteArray(after.size() - before.size(), '\0'));
    // And the output starts again: its start-up check closes its own device at once, and the
    // one left behind closes later.
    const int closed = script.closes;
    script.closeBlocksMs = 0;
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QVERIFY(waitFor([&] { return script.closes == closed + 2; }, 3000));
}

void TestAudioDevice::endIsToldOnceAndTheNextSongFollowsWithoutGap_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("44.1 kHz") << "short1.mp3" << "short2.mp3";
    QTest::newRow("resampled, 48 then 22.05 kHz") << "tone1k_48000_2.mp3" << "tone1k_22050_1.mp3";
}

void TestAudioDevice::endIsToldOnceAndTheNextSongFollowsWithoutGap()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    script.paceMs = 93; // real time: the next song has a buffer's time to start
    const QByteArray a = rendered(first);
    const QByteArray b = rendered(second);
    const AudioHandle ha = open(first.toUtf8().constData());
    QVERIFY(BASS_ChannelPlay(ha, false));
    QVERIFY(endedNews.tryAcquire(1, 5000));
    QCOMPARE(lastEnded.load(), ha);
    QCOMPARE(BASS_ChannelIsActive(ha), BASS_ACTIVE_STOPPED);
    QCOMPARE(position(ha), BASS_ChannelGetLength(ha, BASS_POS_BYTE));
    QVERIFY(BASS_StreamFree(ha)); // the player frees it before the next starts
    const AudioHandle hb = open(second.toUtf8().constData());
    QVERIFY(BASS_ChannelPlay(hb, false));
    QVERIFY(endedNews.tryAcquire(1, 5000));
    QCOMPARE(lastEnded.load(), hb);
    QVERIFY(!endedNews.tryAcquire(1, 300));
    QVERIFY2(waitFor([&] { return script.takeHeard().indexOf(a + b) >= 0; }, 2000),
             "the second song does not follow the first seamlessly");
}

void TestAudioDevice::songsShorterThanABufferFollowEachOtherWithoutGap()
{
    script.paceMs = 93;
    // 20, 50 and 90 ms, then a longer one: each played as the news of the one before comes,
    // as the window does at a delay of 0. The device runs, as after the song before them.
    // (With no device running, the first song starts with the first buffer of the device that
    // opens for it: the second has the device's opening time to follow it.)
    const char *names[] = {"short20ms.mp3", "short50ms.mp3", "short90ms.mp3", "short2.mp3"};
    QByteArray all;
    for (const char *name : names)
        all += referenceDecode(fixture(name)).pcm;
    QCOMPARE(referenceDecode(fixture("short20ms.mp3")).pcm.size(), 882 * 4);
    const AudioHandle held = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(held, false));
    QVERIFY(waitFor([&] { return position(held) > 0; }, 2000));
    QVERIFY(BASS_ChannelPause(held));
    QVERIFY(twAudioDeviceOpen());
    for (const char *name : names) {
        const AudioHandle h = open(name);
        QVERIFY(BASS_ChannelPlay(h, false));
        QVERIFY(endedNews.tryAcquire(1, 5000));
        QCOMPARE(lastEnded.load(), h);
        QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
        QVERIFY(BASS_StreamFree(h));
    }
    QVERIFY2(waitFor([&] { return script.takeHeard().indexOf(all) >= 0; }, 3000),
             "the songs do not follow each other seamlessly");
}

void TestAudioDevice::silenceBetweenSongsIsTheDelayInDeviceFrames_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<int>("paceMs");
    QTest::newRow("1 s, device in real time") << 1.0 << 93;
    QTest::newRow("0.3 s, device in real time") << 0.3 << 93;
    // A device whose clock runs 5 % slow against this machine's: its frames count, not the
    // machine's time.
    QTest::newRow("1 s, slow device") << 1.0 << 98;
}

void TestAudioDevice::silenceBetweenSongsIsTheDelayInDeviceFrames()
{
    QFETCH(double, delay);
    QFETCH(int, paceMs);
    script.paceMs = paceMs;
    const QByteArray a = referenceDecode(fixture("short1.mp3")).pcm;
    const QByteArray b = referenceDecode(fixture("short2.mp3")).pcm;
    const AudioHandle ha = open("short1.mp3");
    const AudioHandle hb = open("short2.mp3");
    double seconds = 0;
    QVERIFY(!twAudioSecondsToFollow(ha, &seconds)); // nothing ended yet
    QVERIFY(BASS_ChannelPlay(ha, false));
    QVERIFY(endedNews.tryAcquire(1, 5000));
    QVERIFY(twAudioSecondsToFollow(ha, &seconds));
    QVERIFY(!twAudioSecondsToFollow(hb, &seconds));
    // Waits as the window does: aims early, then asks the layer again.
    for (;;) {
        QVERIFY(twAudioSecondsToFollow(ha, &seconds));
        const double left = delay + seconds;
        if (left <= 0.0005)
            break;
        std::this_thread::sleep_for(std::chrono::duration<double>(left > 0.04 ? left * 0.875 : left));
    }
    QVERIFY(BASS_ChannelPlay(hb, false));
    QVERIFY(!twAudioSecondsToFollow(hb, &seconds));
    QVERIFY(endedNews.tryAcquire(1, 5000));
    QVERIFY(waitFor([&] { return script.takeHeard().indexOf(b) >= 0; }, 5000));

    const QByteArray heard = script.takeHeard();
    const qsizetype atA = heard.indexOf(a);
    QVERIFY(atA >= 0);
    const qsizetype atB = heard.indexOf(b, atA + a.size());
    QVERIFY(atB >= 0);
    const double gapMs = (atB - atA - a.size()) / 4 * 1000.0 / 44100;
    QVERIFY2(std::abs(gapMs - delay * 1000) < 12, qPrintable(QString::number(gapMs)));
}

void TestAudioDevice::startLatencyIsOneBufferWhereverTheDeviceIs_data()
{
    QTest::addColumn<int>("phaseMs"); // how far into the device's buffer time the play comes
    QTest::newRow("just after the device's call") << 3;
    QTest::newRow("a third in") << 30;
    QTest::newRow("two thirds in") << 60;
    QTest::newRow("just before the next call") << 88;
}

void TestAudioDevice::startLatencyIsOneBufferWhereverTheDeviceIs()
{
    QFETCH(int, phaseMs);
    script.paceMs = 93;
    const QByteArray b = referenceDecode(fixture("short2.mp3")).pcm;
    const AudioHandle hb = open("short2.mp3");
    // A paused song keeps the device running, silent, until the idle close 1.2 s after the
    // pause. A machine that stalls past 1 s before the play gets the setup again.
    const AudioHandle held = open("cbr44s.mp3");
    for (int attempt = 1;; ++attempt) {
        QVERIFY2(attempt <= 3, "the device never ran for 1 s after a pause");
        const std::uint64_t from = position(held);
        QVERIFY(BASS_ChannelPlay(held, false));
        QVERIFY(waitFor([&] { return position(held) > from; }, 2000));
        QVERIFY(BASS_ChannelPause(held));
        QElapsedTimer paused;
        paused.start();
        const long before = script.buffers;
        if (!waitFor([&] { return script.buffers > before + 1; }, 1000))
            continue;
        const long now = script.buffers;
        if (!waitFor([&] { return script.buffers > now; }, 1000))
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(phaseMs));
        if (paused.elapsed() < 1000)
            break;
    }

    const Clock::time_point called = Clock::now();
    QVERIFY(BASS_ChannelPlay(hb, false));
    const Clock::time_point returned = Clock::now();
    QVERIFY(endedNews.tryAcquire(1, 5000));
    QVERIFY(waitFor([&] { return script.takeHeard().indexOf(b) >= 0; }, 2000)); // the last buffer
    const QVector<RenderCall> calls = script.takeCalls();
    const qsizetype atB = script.takeHeard().indexOf(b);
    QVERIFY(atB >= 0);
    // Where the device was when play was called, and when it returned: the start lies one
    // buffer (4096 frames) after a moment between the two.
    const double early = frameHeardAt(calls, called) + 4096;
    const double late = frameHeardAt(calls, returned) + 4096;
    const double start = double(atB / 4);
    const double slack = 44; // 1 ms
    QVERIFY2(start >= early - slack && start <= late + slack,
             qPrintable(QStringLiteral("starts at %1, due between %2 and %3").arg(start).arg(early).arg(late)));
}

void TestAudioDevice::pausedOrStoppedStreamsTellNoEnd_data()
{
    QTest::addColumn<bool>("useStop");
    QTest::newRow("pause") << false;
    QTest::newRow("stop") << true;
}

void TestAudioDevice::pausedOrStoppedStreamsTellNoEnd()
{
    QFETCH(bool, useStop);
    const AudioHandle h = open("short1.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 0; }, 2000));
    QVERIFY(useStop ? BASS_ChannelStop(h) : BASS_ChannelPause(h));
    QVERIFY(!endedNews.tryAcquire(1, 500));
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(endedNews.tryAcquire(1, 5000));
    QCOMPARE(lastEnded.load(), h);
}

void TestAudioDevice::streamNameReachesTheNextDeviceOpened()
{
    {
        QMutexLocker l(&script.lock);
        QCOMPARE(script.lastName, std::string("Tumblewick"));
    }
    QVERIFY(waitFor([] { return script.open == 0; }, 2000));
    twAudioSetStreamName("Cântec de leagăn");
    const AudioHandle h = open("short1.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([] { return script.open == 1; }, 1000));
    QMutexLocker l(&script.lock);
    QCOMPARE(script.lastName, std::string("Cântec de leagăn"));
}

QTEST_GUILESS_MAIN(TestAudioDevice)
#include "tst_audio_device.moc"
