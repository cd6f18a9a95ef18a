// What the transport asks of a device that can drop or hold the sound it has queued (as the
// sound server's own output does), through a scripted device that logs each request.

#include "audio.h"
#include "audio_testing.h"
#include "reference.h"
#include "scripted_device.h"

#include <QMutexLocker>
#include <QStringList>
#include <QTest>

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

QTEST_GUILESS_MAIN(TestAudioTransport)
#include "tst_audio_transport.moc"
