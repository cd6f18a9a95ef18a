// The output through a real sound server: a private PulseAudio server with a null sink, started
// for the run (skipped where pulseaudio is not installed). The player's own device choice takes
// the server's library: a pause holds the stream in the server and play lets it go on, a seek
// moves on from the new place, and a server that dies during a song and comes back has the
// song going on from where it waited.

#include "audio.h"
#include "audio_testing.h"
#include "reference.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
