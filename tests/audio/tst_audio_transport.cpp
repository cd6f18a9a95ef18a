// What the transport asks of a device that can drop or hold the sound it has queued (as the
// sound server's own output does), through a scripted device that logs each request; and that
// the device's buffers never wait for the user-interface thread's side of the layer.

#include "audio.h"
#include "audio_testing.h"
#include "reference.h"
#include "scripted_device.h"

#include <QMutexLocker>
#include <QStringList>
#include <QTest>

#include <atomic>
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

} // namespace

class TestAudioTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void transportAsksTheDeviceToDropOrHoldItsQueue_data();
    void transportAsksTheDeviceToDropOrHoldItsQueue();
    void seekDropComesWithTheFirstBufferFromTheNewPlace();
    void changesKeptForTheDeviceAreDoneAsTheyStandWhenItGoesOn_data();
    void changesKeptForTheDeviceAreDoneAsTheyStandWhenItGoesOn();
    void deviceGoesOnWhileTheControlLocksAreHeld();
    void readsStayTrueWhileTheDeviceRunsFlatOut();
};

void TestAudioTransport::initTestCase()
{
    twAudioSetDeviceFactory([] { return std::make_unique<ScriptedDevice>(); });
}

void TestAudioTransport::init()
{
    script.reset();
    script.canChange = true;
    OutputTiming timing;
    timing.retryFirst = std::chrono::milliseconds(10);
    timing.stopDeadline = std::chrono::milliseconds(400);
    twAudioSetTiming(timing);
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void TestAudioTransport::cleanup()
{
    BASS_Free();
}

// What a device that can drop or hold its queue is asked: each step's request, "d" drop, "h"
// hold, "r" resume, "-" nothing; "end" waits for the song's end and a little after.
void TestAudioTransport::transportAsksTheDeviceToDropOrHoldItsQueue_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("seek while playing drops") << QStringList{"play", "seek"} << QStringList{"-", "d"};
    QTest::newRow("pause holds, play resumes")
        << QStringList{"play", "pause", "play"} << QStringList{"-", "h", "r"};
    QTest::newRow("seek while held drops, play resumes")
        << QStringList{"play", "pause", "seek", "play"} << QStringList{"-", "h", "d", "r"};
    QTest::newRow("stop drops") << QStringList{"play", "stop"} << QStringList{"-", "d"};
    QTest::newRow("stop after a held pause drops and runs on")
        << QStringList{"play", "pause", "stop"} << QStringList{"-", "h", "dr"};
    QTest::newRow("restart after a held pause drops and resumes")
        << QStringList{"play", "pause", "restart"} << QStringList{"-", "h", "dr"};
    QTest::newRow("play after a stop drops the silence given since")
        << QStringList{"play", "stop", "play"} << QStringList{"-", "d", "d"};
    // The silence after a song's end is the delay before the next: it stays.
    QTest::newRow("play after the end asks nothing, even after an earlier drop")
        << QStringList{"play", "stop", "play", "end", "restart"}
        << QStringList{"-", "d", "d", "-", "-"};
    QTest::newRow("seek of a stopped stream asks nothing")
        << QStringList{"seek"} << QStringList{"-"};
    // Another song chosen mid-way (Next, a double-click) is heard at once, not after the queue.
    QTest::newRow("free while playing drops") << QStringList{"play", "free"} << QStringList{"-", "d"};
    QTest::newRow("free while held drops and runs on")
        << QStringList{"play", "pause", "free"} << QStringList{"-", "h", "dr"};
    QTest::newRow("free after the end asks nothing")
        << QStringList{"play", "end", "free"} << QStringList{"-", "-", "-"};
}

void TestAudioTransport::transportAsksTheDeviceToDropOrHoldItsQueue()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, asked);
    const AudioHandle h = open("cbr44s.mp3");
    QStringList got;
    for (const QString &step : steps) {
        {
            QMutexLocker l(&script.lock);
            script.changes.clear();
        }
        if (step == "play")
            QVERIFY(BASS_ChannelPlay(h, false));
        else if (step == "restart")
            QVERIFY(BASS_ChannelPlay(h, true));
        else if (step == "pause")
            QVERIFY(BASS_ChannelPause(h));
        else if (step == "stop")
            QVERIFY(BASS_ChannelStop(h));
        else if (step == "end") {
            QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 10000));
            QTest::qSleep(200); // its last bytes, and silence after them, reach the device
        }
        else if (step == "seek")
            QVERIFY(BASS_ChannelSetPosition(h, 176400, BASS_POS_BYTE));
        else if (step == "free")
            QVERIFY(BASS_StreamFree(h));
        // Played for a while first, so that a device is open to ask.
        if (step == "play" || step == "restart")
            QVERIFY(waitFor([&] { return twAudioDeviceOpen() && position(h) > 0; }, 2000));
        QString word;
        QMutexLocker l(&script.lock);
        for (const QueueChange &c : script.changes)
            word += QString(c.drop ? "d" : "") + (c.hold ? "h" : "") + (c.resume ? "r" : "");
        got << (word.isEmpty() ? QStringLiteral("-") : word);
    }
    QCOMPARE(got, asked);
}

// The device drops what it queued right before the buffer that render hands the drop back with:
// that buffer must be the first from the new place. One earlier, old sound is heard after the
// drop; one later, the start of the new place is dropped.
void TestAudioTransport::seekDropComesWithTheFirstBufferFromTheNewPlace()
{
    const QByteArray ref = referenceDecode(fixture("cbr44s.mp3")).pcm;
    const int target = 2 * 176400;
    QVERIFY(ref.size() >= target + 16384);
    script.paceMs = 40;
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 100000; }, 2000));
    {
        QMutexLocker l(&script.lock);
        script.handed.clear();
        script.handedAt.clear();
    }
    QVERIFY(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE));
    QVERIFY(waitFor([&] { return position(h) > std::uint64_t(target) + 2 * 16384; }, 2000));
    qsizetype at = -1;
    {
        QMutexLocker l(&script.lock);
        QCOMPARE(script.handed.size(), 1);
        QVERIFY(script.handed[0].drop);
        at = script.handedAt[0] * 4;
    }
    const QByteArray heard = script.takeHeard();
    QVERIFY(at >= 16384 && heard.size() >= at + 16384);
    QVERIFY(heard.mid(at, 16384) == ref.mid(target, 16384));
}

// What the device side keeps for a device that asks for no buffer meanwhile (busy, stalled),
// as render hands it back once the device goes on: "before" runs while it plays, "waiting" while
// it asks for nothing ("replaced": until the output has given up on it and opened another).
void TestAudioTransport::changesKeptForTheDeviceAreDoneAsTheyStandWhenItGoesOn_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QStringList>("handed");
    QTest::newRow("a pause then a play: it plays on")
        << QStringList{"play"} << QStringList{"pause", "play"} << QStringList{"r"};
    QTest::newRow("a play then a pause: it holds")
        << QStringList{"play", "pause"} << QStringList{"play", "pause"} << QStringList{"h"};
    QTest::newRow("a seek then a pause: it drops and holds")
        << QStringList{"play"} << QStringList{"seek", "pause"} << QStringList{"dh"};
    // A hold meant for a device that has gone would keep the next one silent for good.
    QTest::newRow("meant for a device that was replaced: the next does nothing")
        << QStringList{"play"} << QStringList{"seek", "replaced"} << QStringList{};
}

void TestAudioTransport::changesKeptForTheDeviceAreDoneAsTheyStandWhenItGoesOn()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, waiting);
    QFETCH(QStringList, handed);
    const AudioHandle h = open("cbr44s.mp3");
    int opens = 0;
    const auto run = [&](const QString &step) {
        if (step == "play")
            return BASS_ChannelPlay(h, false);
        if (step == "pause")
            return BASS_ChannelPause(h);
        if (step == "seek")
            return BASS_ChannelSetPosition(h, 176400, BASS_POS_BYTE);
        if (step == "replaced")
            return waitFor([&] { return script.opens.load() > opens; }, 3000);
        return false;
    };
    const auto goesOn = [] {
        const long buffers = script.buffers.load();
        return waitFor([&] { return script.buffers.load() >= buffers + 3; }, 2000);
    };
    for (const QString &step : before) {
        QVERIFY(run(step));
        if (step == "play")
            QVERIFY(waitFor([&] { return twAudioDeviceOpen() && position(h) > 0; }, 2000));
    }
    QVERIFY(goesOn()); // what those asked is handed over and done
    script.stall = true;
    QTest::qSleep(30); // out of the buffer it was in
    opens = script.opens.load();
    {
        QMutexLocker l(&script.lock);
        script.handed.clear();
    }
    for (const QString &step : waiting)
        QVERIFY2(run(step), qPrintable(step));
    script.stall = false;
    QVERIFY(goesOn());
    QStringList got;
    QMutexLocker l(&script.lock);
    for (const QueueChange &c : script.handed)
        got << QString(QString(c.drop ? "d" : "") + (c.hold ? "h" : "") + (c.resume ? "r" : ""));
    QCOMPARE(got, handed);
}

namespace {
struct Hold
{
    int ms = 0;
    long buffersBefore = 0;
    long buffersAfter = 0;
};
} // namespace

// A user-interface thread descheduled inside the layer (here: holding its locks for longer than
// two device buffers) must not make the device wait: it plays on from what was decoded ahead,
// every byte in its place.
void TestAudioTransport::deviceGoesOnWhileTheControlLocksAreHeld()
{
    const QByteArray ref = referenceDecode(fixture("cbr44s.mp3")).pcm;
    QVERIFY(ref.size() > 4 * 16384);
    script.paceMs = 40; // a buffer of 93 ms every 40 ms: the half second decoded ahead lasts 215 ms
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) >= 100000; }, 5000));
    QTest::qSleep(50); // the worker tops the buffer up

    Hold hold{120};
    std::thread holder([&] {
        twAudioWithControlLocks([](void *context) {
            auto *held = static_cast<Hold *>(context);
            held->buffersBefore = script.buffers.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(held->ms));
            held->buffersAfter = script.buffers.load();
        }, &hold);
        twAudioThreadDone();
    });
    holder.join();
    QVERIFY2(hold.buffersAfter - hold.buffersBefore >= 2,
             qPrintable(QString("%1 buffers in %2 ms").arg(hold.buffersAfter - hold.buffersBefore).arg(hold.ms)));

    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 10000));
    QCOMPARE(position(h), std::uint64_t(ref.size()));
    // Nothing lost, repeated or broken up by silence while the locks were held.
    // Its last bytes go to the device in the buffer after the one it was read stopped in.
    const long buffers = script.buffers.load();
    QVERIFY(waitFor([&] { return script.buffers.load() >= buffers + 2; }, 2000));
    QVERIFY(script.takeHeard().indexOf(ref) >= 0);
}

// Seeks, pauses, stops and plays against a device that asks for buffer after buffer without a
// pause: what the user-interface thread reads stays true to what it asked.
void TestAudioTransport::readsStayTrueWhileTheDeviceRunsFlatOut()
{
    script.paceMs = 0;
    const AudioHandle h = open("cbr44s.mp3");
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    QVERIFY(length > 400000);
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return twAudioDeviceOpen() && position(h) > 0; }, 2000));
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t target = (std::uint64_t(i) * 7919 * 4) % (length / 2);
        QVERIFY(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE));
        std::uint64_t p = position(h);
        QVERIFY2(p >= target && p <= length, qPrintable(QString("%1 after a seek to %2").arg(p).arg(target)));
        const std::uint64_t later = position(h);
        QVERIFY(later >= p && later <= length);
        if (i % 3 == 0 && BASS_ChannelPause(h)) {
            QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PAUSED);
            p = position(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCOMPARE(position(h), p);
        } else if (i % 5 == 0) {
            QVERIFY(BASS_ChannelStop(h));
            QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
            p = position(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCOMPARE(position(h), p);
        }
        if (BASS_ChannelIsActive(h) != BASS_ACTIVE_PLAYING) {
            QVERIFY(BASS_ChannelPlay(h, i % 7 == 0));
            const std::uint32_t status = BASS_ChannelIsActive(h);
            // Played on from where it stood: playing, or at its end where it stood there.
            QVERIFY2(status == BASS_ACTIVE_PLAYING || position(h) == length, qPrintable(QString::number(status)));
        }
    }
    QVERIFY(BASS_ChannelStop(h));
    QVERIFY(BASS_ChannelSetPosition(h, length - 4 * 1000, BASS_POS_BYTE));
    QCOMPARE(position(h), length - 4 * 1000);
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 5000));
    QCOMPARE(position(h), length);
    // A seek after the end stands where it was asked, and the stream stays stopped.
    QVERIFY(BASS_ChannelSetPosition(h, 176400, BASS_POS_BYTE));
    QCOMPARE(position(h), std::uint64_t(176400));
    QTest::qSleep(20);
    QCOMPARE(position(h), std::uint64_t(176400));
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
}

QTEST_GUILESS_MAIN(TestAudioTransport)
#include "tst_audio_transport.moc"
