// Playing for real, on SDL's disk driver: what the device was given is in a file, to be
// compared byte for byte with libmpg123's own decode.
//
// The disk driver writes one buffer (1024 frames) every SDL_DISKAUDIODELAY ms: the default is
// real time; the tests that only care about content run it 2 to 5 times faster. While nothing plays, the
// layer hands the device silence (zero frames); a paused stream adds silence, nothing else.

#include "audio.h"
#include "audio_testing.h"
#include "reference.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <functional>

namespace {

AudioHandle open(const char *name)
{
    return BASS_StreamCreateFile(false, fixture(name).utf16(), 0, 0, BASS_UNICODE);
}


std::uint64_t position(AudioHandle h)
{
    return BASS_ChannelGetPosition(h, BASS_POS_BYTE);
}

bool sdlLoaded()
{
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

} // namespace

class TestAudioPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void playsExactlyTheDecodedBytes();
    void pauseOrStopThenPlayLosesAndRepeatsNothing_data();
    void pauseOrStopThenPlayLosesAndRepeatsNothing();
    void seekWhilePlayingGoesOnFromThatSample();
    void volumeZeroSendsZeros();
    void convertedStreamsPlayToTheirEnd_data();
    void convertedStreamsPlayToTheirEnd();
    void sdlIsLetGoAfterTheStartCheck();

private:
    // Starts output into a fresh file; delayMs 0 keeps the driver's real-time pace.
    bool startDisk(int delayMs);
    // Stops output, which closes the file, and returns what the device was given.
    QByteArray finishDisk();

    QTemporaryDir m_tmp;
    QString m_out;
    int m_run = 0;
};

void TestAudioPlayback::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("SDL_AUDIODRIVER", "disk");
    // finishDisk waits for the idle close; the pauses here are shorter than this.
    OutputTiming timing;
    timing.idleClose = std::chrono::milliseconds(200);
    twAudioSetTiming(timing);
}

void TestAudioPlayback::cleanup()
{
    BASS_Free();
    BASS_SetVolume(1.0f);
}

bool TestAudioPlayback::startDisk(int delayMs)
{
    m_out = m_tmp.filePath(QStringLiteral("device%1.raw").arg(++m_run));
    qputenv("SDL_DISKAUDIOFILE", m_out.toUtf8());
    if (delayMs > 0)
        qputenv("SDL_DISKAUDIODELAY", QByteArray::number(delayMs));
    else
        qunsetenv("SDL_DISKAUDIODELAY");
    return BASS_Init(-1, 44100, 0, nullptr, nullptr);
}

QByteArray TestAudioPlayback::finishDisk()
{
    // A stream reads stopped once its last bytes are on their way: the device writes them with
    // a later buffer. It closes by itself once idle, and only then is every buffer in the file,
    // however slowly the machine runs.
    waitFor([] { return !twAudioDeviceOpen(); }, 10000);
    if (!BASS_Free())
        return QByteArray();
    return readAll(m_out);
}

void TestAudioPlayback::playsExactlyTheDecodedBytes()
{
    const QByteArray ref = referenceDecode(fixture("cbr44s.mp3")).pcm;
    QVERIFY(startDisk(0));
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(h != 0);
    QVERIFY(BASS_ChannelPlay(h, false));
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);

    // The position is what reached the device, not what was decoded ahead (half a second):
    // it never runs ahead of the file by more than the buffers on their way into it.
    std::uint64_t last = 0;
    const bool ended = waitFor([&] {
        const std::uint64_t pos = position(h);
        const qint64 written = QFileInfo(m_out).size();
        // One buffer being written and one taken ahead of the end (16 KiB each).
        if (pos < last || pos > std::uint64_t(written) + 2 * 16384)
            return true; // fails below
        last = pos;
        return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED;
    }, 8000);
    QVERIFY(ended);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    QCOMPARE(position(h), std::uint64_t(ref.size()));

    const QByteArray out = finishDisk();
    // Silence before and after, and the decode in one piece in between: no dropout.
    const qsizetype at = out.indexOf(ref);
    QVERIFY2(at >= 0, "the decoded song is not in the device's output in one piece");
    QCOMPARE(at % 4, qsizetype(0));
    QCOMPARE(out.left(at), QByteArray(at, '\0'));
    QCOMPARE(out.mid(at + ref.size()), QByteArray(out.size() - at - ref.size(), '\0'));
}

void TestAudioPlayback::pauseOrStopThenPlayLosesAndRepeatsNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("useStop");
    QTest::newRow("pause") << "cbr44s.mp3" << false;
    QTest::newRow("stop") << "cbr44s.mp3" << true;
    QTest::newRow("pause, resampled") << "s48.mp3" << false;
}

void TestAudioPlayback::pauseOrStopThenPlayLosesAndRepeatsNothing()
{
    QFETCH(QString, file);
    QFETCH(bool, useStop);
    QVERIFY(startDisk(10));
    // What the device gets from the song played through without a break.
    QByteArray ref;
    const AudioHandle whole = open(file.toUtf8().constData());
    twAudioRenderToEnd(whole, [](const unsigned char *data, std::size_t bytes, void *context) {
        static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(data), qsizetype(bytes));
    }, &ref);
    QVERIFY(BASS_StreamFree(whole));
    const AudioHandle h = open(file.toUtf8().constData());
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    QVERIFY(BASS_ChannelPlay(h, false));

    for (const std::uint64_t at : {std::uint64_t(100000), std::uint64_t(300000)}) {
        QVERIFY(waitFor([&] { return position(h) >= at; }, 15000));
        QVERIFY(useStop ? BASS_ChannelStop(h) : BASS_ChannelPause(h));
        QCOMPARE(BASS_ChannelIsActive(h), useStop ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PAUSED);
        const std::uint64_t held = position(h);
        QVERIFY(held >= at && held < length);
        QTest::qSleep(100); // 10 device buffers at this pace
        QCOMPARE(position(h), held);
        QCOMPARE(BASS_ChannelIsActive(h), useStop ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PAUSED);
        QVERIFY(BASS_ChannelPlay(h, false));
        QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
    }
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 15000));
    QCOMPARE(position(h), length);

    const QByteArray out = finishDisk();
    QString why;
    QVERIFY2(isRefWithSilenceAdded(out, ref, &why), qPrintable(why));
    // The pauses were heard as silence: 2 x 100 ms are some 20 buffers at this pace.
    QVERIFY(out.size() - ref.size() >= 8 * 4096);
}

void TestAudioPlayback::seekWhilePlayingGoesOnFromThatSample()
{
    const QByteArray ref = referenceDecode(fixture("cbr44s.mp3")).pcm;
    const qsizetype target = 352800 + 4 * 123;
    QVERIFY(startDisk(10));
    const AudioHandle h = open("cbr44s.mp3");
    QVERIFY(h != 0);
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) >= 88200; }, 15000));
    QVERIFY(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE));
    const std::uint64_t after = position(h);
    QVERIFY(after >= std::uint64_t(target) && after < std::uint64_t(target) + 88200);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 15000));
    QCOMPARE(position(h), std::uint64_t(ref.size()));

    const QByteArray out = finishDisk();
    // The output is a stretch from the start, then everything from the target on.
    const QByteArray tail = ref.mid(target);
    const qsizetype jump = out.indexOf(tail.left(8192));
    QVERIFY2(jump >= 0 && jump % 4 == 0, "the audio after the seek target was never sent");
    qsizetype prefixEnd = 0;
    const qsizetype before = matchedPrefixFrames(out.left(jump), 0, ref, &prefixEnd);
    QCOMPARE(prefixEnd, jump); // nothing but the song's beginning and silence before the jump
    QVERIFY(before * 4 >= 88200 && before * 4 < target);
    QString why;
    QVERIFY2(isRefWithSilenceAdded(out.mid(jump), tail, &why), qPrintable(why));
}

void TestAudioPlayback::volumeZeroSendsZeros()
{
    QVERIFY(startDisk(5));
    QVERIFY(BASS_SetVolume(0.0f));
    const AudioHandle h = open("short1.mp3");
    QVERIFY(h != 0);
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 15000));
    QCOMPARE(position(h), std::uint64_t(176400));
    const QByteArray out = finishDisk();
    QVERIFY(out.size() >= 176400);
    QCOMPARE(out, QByteArray(out.size(), '\0'));
}

void TestAudioPlayback::convertedStreamsPlayToTheirEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rate");
    QTest::newRow("22.05 kHz mono") << "mono22.mp3" << 22050;
    QTest::newRow("48 kHz stereo") << "s48.mp3" << 48000;
    QTest::newRow("8 kHz mono") << "mpeg25_8k.mp3" << 8000;
}

void TestAudioPlayback::convertedStreamsPlayToTheirEnd()
{
    QFETCH(QString, file);
    QFETCH(int, rate);
    QVERIFY(startDisk(5));
    const AudioHandle h = open(file.toUtf8().constData());
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const double seconds = BASS_ChannelBytes2Seconds(h, length);
    QCOMPARE(seconds, double(length) / (rate * 2 * (rate == 48000 ? 2 : 1)));
    QVERIFY(BASS_ChannelPlay(h, false));
    // Positions stay in the stream's own format while it plays.
    std::uint64_t seen = 0;
    QVERIFY(waitFor([&] {
        const std::uint64_t pos = position(h);
        if (BASS_ChannelIsActive(h) != BASS_ACTIVE_PLAYING)
            return true;
        seen = pos;
        return pos > length / 3;
    }, 15000));
    QVERIFY(seen > 0 && seen <= length);
    QVERIFY(waitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 15000));
    QCOMPARE(position(h), length);

    // The sound lasts as long at the device as in the file: no tail cut off, no stretch.
    // Runs of silence over 5 ms inside are not counted: a late worker on a busy machine is
    // heard as such a gap, and the tones have none of their own.
    const auto soundSeconds = [](const QByteArray &pcm, int channels, int rate) {
        const qsizetype frameBytes = 2 * channels;
        const qsizetype frames = pcm.size() / frameBytes;
        const auto silent = [&](qsizetype f) {
            return pcm.mid(f * frameBytes, frameBytes).count('\0') == frameBytes;
        };
        qsizetype first = 0, last = frames;
        while (first < last && silent(first))
            ++first;
        while (last > first && silent(last - 1))
            --last;
        qsizetype sounding = last - first, run = 0;
        for (qsizetype f = first; f < last; ++f) {
            run = silent(f) ? run + 1 : 0;
            if (run == rate / 200)
                sounding -= run;
            else if (run > rate / 200)
                --sounding;
        }
        return double(sounding) / rate;
    };
    const ReferenceDecode ref = referenceDecode(fixture(file.toUtf8().constData()));
    const double inFile = soundSeconds(ref.pcm, ref.channels, ref.rate);
    const double heard = soundSeconds(finishDisk(), 2, 44100);
    QVERIFY2(qAbs(heard - inFile) < 0.005,
             qPrintable(QStringLiteral("%1 s heard of %2 s").arg(heard).arg(inFile)));
}

void TestAudioPlayback::sdlIsLetGoAfterTheStartCheck()
{
    // Earlier tests played and freed: a use they never gave back would keep it loaded here.
    QVERIFY(startDisk(5));
    QVERIFY(waitFor([] { return !sdlLoaded(); }, 2000));
    const AudioHandle h = open("mono22.mp3"); // converted: a second kind of use
    QVERIFY(BASS_ChannelPlay(h, false));
    QVERIFY(waitFor([&] { return position(h) > 0; }, 5000));
    QVERIFY(sdlLoaded());
    QVERIFY(BASS_Free());
    QVERIFY(startDisk(5));
    QVERIFY(waitFor([] { return !sdlLoaded(); }, 2000));
    // Loaded afresh, it plays again.
    const AudioHandle again = open("cbr44s.mp3");
    QVERIFY(BASS_ChannelPlay(again, false));
    QVERIFY(waitFor([&] { return position(again) > 0; }, 5000));
}

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "tst_audio_playback.moc"
