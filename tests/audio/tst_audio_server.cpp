// The output through a real sound server: a private PulseAudio server with a null sink, started
// for the run (skipped where pulseaudio is not installed). The player's own device choice takes
// the server's library: a pause holds the stream in the server and play lets it go on, a seek
// moves on from the new place, and a server that dies during a song and comes back has the
// song going on from where it waited.

#include "audio.h"
#include "audio_testing.h"
#include "output.h"
#include "reference.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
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

QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(3000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Our stream as the server shows it: its "Corked: yes/no" line, empty while it has none.
QString corked()
{
    const QString inputs = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    for (const QString &block : inputs.split(QStringLiteral("Sink Input #"))) {
        if (!block.contains(QStringLiteral("application.name = \"Tumblewick\"")))
            continue;
        for (const QString &line : block.split('\n'))
            if (line.trimmed().startsWith(QStringLiteral("Corked:")))
                return line.trimmed();
    }
    return {};
}

} // namespace

class TestAudioServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pauseHoldsTheStreamAndPlayGoesOn();
    void seekGoesOnFromTheNewPlace();
    void changeDoesNotWaitForABufferBeingRendered();
    void serverThatDiesAndComesBackHasTheSongGoOn();

private:
    bool startServer();
    void stopServer();

    QTemporaryDir m_dir;
    QProcess m_server;
};

bool TestAudioServer::startServer()
{
    const QString dir = m_dir.path();
    m_server.setProgram(QStringLiteral("pulseaudio"));
    m_server.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                           QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                           QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=test rate=44100"),
                           QStringLiteral("-L"),
                           QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(dir)});
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(dir + QStringLiteral("/server.log"), QIODevice::Append);
    m_server.start();
    if (!m_server.waitForStarted(3000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (!pactl({QStringLiteral("info")}).isEmpty())
            return true;
        QTest::qSleep(50);
    }
    return false;
}

void TestAudioServer::stopServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(3000);
}

void TestAudioServer::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        QSKIP("needs pulseaudio and pactl");
    QVERIFY(m_dir.isValid());
    // Before any thread runs: the client library reads these when it connects.
    const QByteArray dir = m_dir.path().toUtf8();
    qputenv("HOME", dir);
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("PULSE_RUNTIME_PATH", dir);
    qputenv("PULSE_SERVER", "unix:" + dir + "/native");
    qunsetenv("SDL_AUDIODRIVER");
    twAudioPrepareProcess();
    if (!startServer())
        QSKIP("the private sound server would not start");
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void TestAudioServer::cleanupTestCase()
{
    BASS_Free();
    stopServer();
}

void TestAudioServer::pauseHoldsTheStreamAndPlayGoesOn()
{
    const AudioHandle h = open("vbr_notag_3min.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 200000; }, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(corked(), QStringLiteral("Corked: no"), 3000);

    QVERIFY(BASS_ChannelPause(h));
    QTRY_COMPARE_WITH_TIMEOUT(corked(), QStringLiteral("Corked: yes"), 3000);
    const std::uint64_t held = position(h);
    QTest::qSleep(1500); // longer than the idle spell: a held stream stays
    QCOMPARE(position(h), held);
    QCOMPARE(corked(), QStringLiteral("Corked: yes"));

    QVERIFY(BASS_ChannelPlay(h, false));
    QTRY_COMPARE_WITH_TIMEOUT(corked(), QStringLiteral("Corked: no"), 3000);
    QVERIFY(waitFor([&] { return position(h) > held + 100000; }, 3000));
    QVERIFY(BASS_StreamFree(h));
}

void TestAudioServer::seekGoesOnFromTheNewPlace()
{
    const AudioHandle h = open("vbr_notag_3min.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 100000; }, 5000));
    const std::uint64_t target = 120ull * 176400;
    QVERIFY(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE));
    // At once, what the server asks for after its queue was dropped comes from there.
    QVERIFY(waitFor([&] { return position(h) > target; }, 1000));
    QVERIFY(position(h) < target + 3 * 176400);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
    QVERIFY(BASS_StreamFree(h));
}

// A device thread held up in the middle of a buffer (descheduled, a slow copy) must not hold up
// the thread that asks for a drop: that only wakes the device, which drops on its own thread
// once it is free.
void TestAudioServer::changeDoesNotWaitForABufferBeingRendered()
{
    using Clock = std::chrono::steady_clock;
    const auto now = [] { return Clock::now().time_since_epoch().count(); };
    std::atomic<bool> blockNext{false};
    std::atomic<bool> inside{false};
    std::atomic<Clock::rep> freeAt{0};
    std::atomic<std::uint32_t> keptFor{0}; // the device a drop handed to queue is meant for
    std::atomic<bool> kept{false};
    std::atomic<Clock::rep> droppedAt{0};
    std::atomic<bool> droppedHere{false};
    const std::thread::id here = std::this_thread::get_id();
    const auto render = [&](unsigned char *out, std::size_t bytes) {
        if (bytes > 0) {
            std::memset(out, 0, bytes);
            if (blockNext.exchange(false)) {
                inside = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                freeAt = now();
                inside = false;
            }
        }
        QueueChange c;
        if (kept.exchange(false)) {
            c.drop = true;
            c.device = keptFor.load();
            droppedHere = std::this_thread::get_id() == here;
            droppedAt = now();
        }
        return c;
    };
    Output output;
    QVERIFY(output.start([] { return makePulseDevice(); }, render, "Tumblewick"));
    output.setWanted(true);
    QVERIFY(waitFor([&] { return output.deviceOpen() && output.changes(); }, 3000));
    blockNext = true;
    QVERIFY(waitFor([&] { return inside.load(); }, 3000));

    QElapsedTimer t;
    t.start();
    QueueChange asked;
    asked.drop = true;
    const bool done = output.change(asked, [&](const QueueChange &q) {
        keptFor = q.device;
        kept = q.drop;
    });
    const qint64 took = t.elapsed();
    QVERIFY(done);
    QVERIFY2(took < 100, qPrintable(QString("%1 ms").arg(took)));
    QVERIFY(waitFor([&] { return droppedAt.load() != 0; }, 2000));
    QVERIFY(!droppedHere);
    QVERIFY(droppedAt.load() >= freeAt.load());
    output.setWanted(false);
    QVERIFY(output.stop());
}

void TestAudioServer::serverThatDiesAndComesBackHasTheSongGoOn()
{
    const AudioHandle h = open("vbr_notag_3min.mp3");
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 200000 && twAudioDeviceOpen(); }, 5000));

    stopServer();
    QVERIFY(waitFor([] { return !twAudioDeviceOpen(); }, 3000));
    const std::uint64_t held = position(h);
    QTest::qSleep(1000);
    QCOMPARE(position(h), held);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);

    QVERIFY(startServer());
    QElapsedTimer back;
    back.start();
    QVERIFY(waitFor([&] { return position(h) > held; }, 4000));
    QVERIFY2(back.elapsed() < 2500, qPrintable(QString::number(back.elapsed())));
    QVERIFY(BASS_StreamFree(h));
}

QTEST_GUILESS_MAIN(TestAudioServer)
#include "tst_audio_server.moc"
