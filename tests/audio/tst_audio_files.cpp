// Opening, decoding, seeking and handles, on SDL's silent dummy device. Where sound matters
// the layer's own output path is run without a device (twAudioRenderToEnd).

#include "files_common.h"

#include "audio.h"
#include "audio_testing.h"
#include "lengthcache.h"
#include "reference.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

using namespace audiofiles;

// Checks an audio layer through its public calls: MP3 fixtures are opened, sought and rendered,
// and the bytes sent to the output are compared with a separate reference decode or with known
// tone pitches. Output is started once before the tests and freed after them, so the running
// output and its volume are shared by every test. A stream's length and position count bytes in
// the stream's own format, while rendered output is 16-bit stereo at 44100 Hz, 4 bytes per sample
// frame. Most of the arithmetic here converts between those two scales.
class TestAudioFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void deadHandlesFailWithoutEffect();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs the test once
    // per row. The two must be renamed together.
    void channelCountChangingMidFile_data();
    void channelCountChangingMidFile();
    void eachPartPlaysWithItsOwnChannels_data();
    void eachPartPlaysWithItsOwnChannels();
    void seekIsSampleExact_data();
    void seekIsSampleExact();
    void seekOnConvertedStreamKeepsOwnFormat();
    void volumeScalesWhatIsSent();
    void probeStartsNoThread();
    void callsFromTwoThreadsStaySane();
    void initTwiceAndWithoutDevice();

private:
    QTemporaryDir m_tmp;
};

void TestAudioFiles::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Without running output open() returns 0, so a failure here must stop the whole run. A
    // QVERIFY failing in initTestCase does that.
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void TestAudioFiles::cleanupTestCase()
{
    QVERIFY(BASS_Free());
    // The second call finds nothing left to free and has to say so instead of reporting success.
    QVERIFY(!BASS_Free());
}

void TestAudioFiles::channelCountChangingMidFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("channels"); // the first part's, in which the length counts
    QTest::newRow("mono, then stereo") << "mono_then_stereo.mp3" << 1;
    QTest::newRow("stereo, then mono") << "stereo_then_mono.mp3" << 2;
}

void TestAudioFiles::channelCountChangingMidFile()
{
    // One second of 440 Hz, then one of 880 Hz with the other channel count. Both parts must
    // play at their own pitch and the length must stay what playing gives.
    QFETCH(QString, file);
    QFETCH(int, channels);
    const AudioHandle h = open(fixture(file.toUtf8().constData()));
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const double seconds = BASS_ChannelBytes2Seconds(h, length);
    // Bytes become seconds through the first part's frame size: 2 bytes per sample times its
    // channels. With a mono first part, 176400 bytes are 2.0 s; with a stereo one, 352800 bytes
    // are.
    QCOMPARE(seconds, double(length) / (44100.0 * 2 * channels));
    QVERIFY2(seconds > 2.0 && seconds < 2.2, qPrintable(QString::number(seconds)));

    const QByteArray sent = renderToEnd(h);
    // Dividing by the source frame size gives sample frames, and each is sent as 4 bytes. For
    // example, 88200 bytes counted as mono are 44100 frames, hence 176400 bytes sent.
    QCOMPARE(qint64(sent.size()), qint64(length / (2 * channels)) * 4);
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QVERIFY(BASS_StreamFree(h));

    // Pitch from zero crossings of the left channel, away from the join and the ends.
    const auto *pcm = reinterpret_cast<const qint16 *>(sent.constData());
    // Counts sign changes between neighbouring left samples. A tone crosses zero twice per period,
    // so 440 Hz over 0.6 s gives about 528 crossings, and 528 / (2 * 0.6) is 440 again.
    auto hertz = [&](double from, double to) {
        int crossings = 0;
        for (qsizetype i = qsizetype(from * 44100); i + 1 < qsizetype(to * 44100); ++i)
            crossings += (pcm[2 * i] < 0) != (pcm[2 * i + 2] < 0);
        return crossings / (2 * (to - from));
    };
    // Reading a part with the wrong channel count would shift its pitch by about an octave, far
    // outside these tolerances.
    QVERIFY2(std::abs(hertz(0.2, 0.8) - 440) < 20, qPrintable(QString::number(hertz(0.2, 0.8))));
    QVERIFY2(std::abs(hertz(1.3, 1.9) - 880) < 40, qPrintable(QString::number(hertz(1.3, 1.9))));
}

void TestAudioFiles::eachPartPlaysWithItsOwnChannels_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("mono, then stereo") << "mono_then_stereo.mp3";
    QTest::newRow("stereo, then mono") << "stereo_then_mono.mp3";
    QTest::newRow("mono, stereo, mono") << "mono_stereo_mono.mp3";
}

void TestAudioFiles::eachPartPlaysWithItsOwnChannels()
{
    // What libmpg123 decodes, part by part: a stereo part exactly as it comes, a mono part
    // copied to both channels.
    QFETCH(QString, file);
    const QVector<ReferencePart> parts = referenceParts(fixture(file.toUtf8().constData()));
    QVERIFY(parts.size() >= 2);
    QByteArray expected;
    for (const ReferencePart &part : parts) {
        // The expected bytes are built without resampling, so each part must already be at the
        // output rate.
        QCOMPARE(part.rate, 44100);
        // Steps one sample frame at a time, 4 bytes for stereo or 2 for mono. The bound leaves out
        // an incomplete frame at the end of a part.
        for (qsizetype i = 0; i + 2 * part.channels <= part.pcm.size(); i += 2 * part.channels)
            expected += part.channels == 2 ? part.pcm.mid(i, 4) : part.pcm.mid(i, 2) + part.pcm.mid(i, 2);
    }
    const AudioHandle h = open(fixture(file.toUtf8().constData()));
    QVERIFY(h != 0);
    const QByteArray sent = renderToEnd(h);
    QCOMPARE(sent.size(), expected.size());
    QVERIFY(sent == expected);
    // A seek into the second part goes on from there in its format; samples count in bytes of
    // the first part's.
    const qsizetype sample = parts[0].pcm.size() / (2 * parts[0].channels) + 1000;
    // The target lies 1000 samples into the second part. If the first part were 44100 mono
    // samples, the target would be sample 45100: byte 90200 in the stream's count, but byte 180400
    // in the rendered output, where the next line cuts.
    QVERIFY(BASS_ChannelSetPosition(h, std::uint64_t(sample) * 2 * parts[0].channels, BASS_POS_BYTE));
    QVERIFY(renderToEnd(h) == expected.mid(sample * 4));
    QVERIFY(BASS_StreamFree(h));

    // Heard: the stereo part's channels differ, the mono parts' do not.
    if (parts.size() == 3) {
        const auto *pcm = reinterpret_cast<const qint16 *>(sent.constData());
        const auto hertz = [&](int channel, double from, double to) {
            int crossings = 0;
            for (qsizetype i = qsizetype(from * 44100); i + 1 < qsizetype(to * 44100); ++i)
                crossings += (pcm[2 * i + channel] < 0) != (pcm[2 * i + 2 + channel] < 0);
            return crossings / (2 * (to - from));
        };
        // Each row holds the start of a half-second window, then the left and the right pitch
        // expected there. Over 0.5 s one crossing more or less changes the result by 1 Hz, so a
        // tolerance of 20 leaves ample room.
        const double expectations[][3] = {{0.2, 330, 330}, {1.3, 440, 660}, {2.3, 880, 880}};
        for (const auto &e : expectations) {
            const double left = hertz(0, e[0], e[0] + 0.5), right = hertz(1, e[0], e[0] + 0.5);
            QVERIFY2(std::abs(left - e[1]) < 20 && std::abs(right - e[2]) < 20,
                     qPrintable(QStringLiteral("at %1 s: %2 Hz left, %3 Hz right").arg(e[0]).arg(left).arg(right)));
        }
    }
}

void TestAudioFiles::deadHandlesFailWithoutEffect()
{
    const AudioHandle live = open(fixture("cbr44s.mp3"));
    QVERIFY(live != 0);
    // A position other than 0 makes the later check meaningful: a stray restart or seek reaching
    // this stream would show.
    QVERIFY(BASS_ChannelSetPosition(live, 4000, BASS_POS_BYTE));
    const AudioHandle released = open(fixture("short1.mp3"));
    QVERIFY(released != 0);
    QVERIFY(BASS_StreamFree(released));

    // Three kinds of dead handle: zero, one that was valid until freed, and a number not yet
    // handed out.
    for (const AudioHandle h : {AudioHandle(0), released, AudioHandle(live + 1000)}) {
        QVERIFY(!BASS_ChannelPlay(h, false));
        QVERIFY(!BASS_ChannelPlay(h, true));
        QVERIFY(!BASS_ChannelPause(h));
        QVERIFY(!BASS_ChannelStop(h));
        // This call has no failure value, so a dead handle reads as stopped. The length and
        // position calls return kAudioFailed64 instead, and the conversion to seconds goes
        // negative.
        QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
        QCOMPARE(BASS_ChannelGetLength(h, BASS_POS_BYTE), kAudioFailed64);
        QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), kAudioFailed64);
        QVERIFY(!BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
        QVERIFY(BASS_ChannelBytes2Seconds(h, 176400) < 0);
        QVERIFY(!BASS_StreamFree(h));
    }
    // The live stream did not notice any of it.
    QCOMPARE(BASS_ChannelGetPosition(live, BASS_POS_BYTE), std::uint64_t(4000));
    QCOMPARE(BASS_ChannelIsActive(live), BASS_ACTIVE_STOPPED);
    // Other modes than bytes are refused.
    QCOMPARE(BASS_ChannelGetLength(live, 1), kAudioFailed64);
    QCOMPARE(BASS_ChannelGetPosition(live, 1), kAudioFailed64);
    QVERIFY(!BASS_ChannelSetPosition(live, 0, 1));

    // A released handle is never handed out again.
    const AudioHandle next = open(fixture("short1.mp3"));
    QVERIFY(next != 0 && next != released && next != live);
    QVERIFY(BASS_StreamFree(next));
    QVERIFY(BASS_StreamFree(live));
}

void TestAudioFiles::seekIsSampleExact_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("expected"); // where it lands: whole frames

    QTest::newRow("CBR start") << "cbr44s.mp3" << qint64(0) << qint64(0);
    QTest::newRow("CBR one sample in") << "cbr44s.mp3" << qint64(4) << qint64(4);
    // One second plus 517 samples, byte 178468, so the target isn't on a round boundary.
    QTest::newRow("CBR mid frame") << "cbr44s.mp3" << qint64(176400 + 4 * 517) << qint64(176400 + 4 * 517);
    // Stereo frames are 4 bytes, so 100003 is rounded down to frame 25000, byte 100000.
    QTest::newRow("CBR odd byte") << "cbr44s.mp3" << qint64(100003) << qint64(100000);
    QTest::newRow("CBR last sample") << "cbr44s.mp3" << qint64(529196) << qint64(529196);
    // Seeking exactly to the end is allowed and leaves nothing to render. Only positions beyond it
    // are refused.
    QTest::newRow("CBR end") << "cbr44s.mp3" << qint64(529200) << qint64(529200);
    QTest::newRow("CBR untagged") << "cbr44s_notag.mp3" << qint64(300000) << qint64(300000);
    QTest::newRow("VBR Xing") << "vbr_xing.mp3" << qint64(222224) << qint64(222224);
    QTest::newRow("VBR untagged") << "vbr_notag.mp3" << qint64(400008) << qint64(400008);
    // About 141.7 s into the file, at 176400 bytes per second.
    QTest::newRow("VBR untagged, 3 min, back half") << "vbr_notag_3min.mp3" << qint64(25000000) << qint64(25000000);
    QTest::newRow("large ID3v2") << "id3big.mp3" << qint64(88200) << qint64(88200);
}

void TestAudioFiles::seekIsSampleExact()
{
    QFETCH(QString, file);
    QFETCH(qint64, pos);
    QFETCH(qint64, expected);
    const ReferenceDecode ref = referenceDecode(fixture(file.toUtf8().constData()));
    const AudioHandle h = open(fixture(file.toUtf8().constData()));
    QVERIFY(h != 0);
    // Play a little first, so that the seek has something to throw away.
    QVERIFY(BASS_ChannelSetPosition(h, 8, BASS_POS_BYTE));
    QVERIFY(BASS_ChannelSetPosition(h, std::uint64_t(pos), BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), std::uint64_t(expected));
    const QByteArray sent = renderToEnd(h);
    // What remains after the seek must match the tail of the full decode, both in size and byte
    // for byte, so landing even one sample off fails.
    QCOMPARE(qint64(sent.size()), qint64(ref.pcm.size()) - expected);
    QVERIFY(sent == ref.pcm.mid(expected));

    // Past the end fails and leaves the position alone.
    QVERIFY(!BASS_ChannelSetPosition(h, std::uint64_t(ref.pcm.size()) + 4, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), std::uint64_t(ref.pcm.size()));
    QVERIFY(BASS_StreamFree(h));
}

void TestAudioFiles::seekOnConvertedStreamKeepsOwnFormat()
{
    const AudioHandle h = open(fixture("mono22.mp3"));
    QVERIFY(h != 0);
    // At 22050 Hz mono, one second is 44100 bytes, so 88200 bytes are two seconds.
    QCOMPARE(BASS_ChannelGetLength(h, BASS_POS_BYTE), std::uint64_t(88200));
    QVERIFY(BASS_ChannelSetPosition(h, 44101, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), std::uint64_t(44100)); // 2-byte frames
    QCOMPARE(BASS_ChannelBytes2Seconds(h, 44100), 1.0);
    // One second of 22.05 kHz mono is one second at the device.
    QCOMPARE(renderToEnd(h).size(), qsizetype(176400));
    // Although 176400 converted bytes were sent, the position advanced by only 44100, in the
    // stream's own bytes.
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), std::uint64_t(88200));
    QVERIFY(BASS_StreamFree(h));
}

void TestAudioFiles::volumeScalesWhatIsSent()
{
    // NaN needs its own case: it compares false with both bounds, so a check for "below 0 or above
    // 1" would let it through.
    for (const float bad : {-0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()})
        QVERIFY(!BASS_SetVolume(bad));

    const QByteArray ref = referenceDecode(fixture("short1.mp3")).pcm;
    const AudioHandle h = open(fixture("short1.mp3"));
    QVERIFY(h != 0);

    QVERIFY(BASS_SetVolume(0.5f));
    const QByteArray half = renderToEnd(h);
    QCOMPARE(half.size(), ref.size());
    for (qsizetype i = 0; i < ref.size(); i += 2) {
        qint16 in, out;
        std::memcpy(&in, ref.constData() + i, 2);
        std::memcpy(&out, half.constData() + i, 2);
        // Scaling must round to nearest, with ties to even in the default rounding mode: 3 becomes
        // 1.5 and then 2, 5 becomes 2.5 and also 2. Truncation would fail on the first of these.
        if (out != qint16(std::lrintf(in * 0.5f)))
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 became %3").arg(i / 2).arg(in).arg(out)));
    }

    // The previous render ran to the end, so each new volume needs a rewind first.
    QVERIFY(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    QVERIFY(BASS_SetVolume(0.0f));
    // Volume zero still sends the full length as silence; it doesn't cut the output short.
    QCOMPARE(renderToEnd(h), QByteArray(ref.size(), '\0'));

    QVERIFY(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    // Full volume must give back the decoded bytes unchanged. It also resets the shared volume for
    // the tests that follow.
    QVERIFY(BASS_SetVolume(1.0f));
    QVERIFY(renderToEnd(h) == ref);
    QVERIFY(BASS_StreamFree(h));
}

void TestAudioFiles::probeStartsNoThread()
{
    // Taken with output already running, so threads that exist by now are part of the baseline.
    const int before = threadCount();
    for (int i = 0; i < 20; ++i) {
        const AudioHandle h = open(fixture("cbr44s.mp3"));
        QVERIFY(h != 0);
        QCOMPARE(BASS_ChannelGetLength(h, BASS_POS_BYTE), std::uint64_t(529200));
        // Checked while the stream is still open, because a thread that ended with the stream
        // would no longer be counted after the free.
        QCOMPARE(threadCount(), before);
        QVERIFY(BASS_StreamFree(h));
    }
}

// Meant for the sanitizer builds as much as for its own checks: the device thread, the
// decode-ahead worker and two callers all at once.

void TestAudioFiles::callsFromTwoThreadsStaySane()
{
    std::atomic<AudioHandle> current{0};
    std::atomic<bool> done{false};
    std::atomic<int> insane{0};
    // The watcher only counts bad readings. A QVERIFY in here would return from the lambda alone
    // and not from the test, so the count is checked after the join.
    std::thread watcher([&] {
        while (!done) {
            const AudioHandle h = current;
            const std::uint32_t status = BASS_ChannelIsActive(h);
            // Position has to be read before length. If the stream is freed between the two calls,
            // the length becomes the largest value and the comparison still holds; the other way
            // round, a failed position would exceed a valid length.
            const std::uint64_t pos = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
            const std::uint64_t len = BASS_ChannelGetLength(h, BASS_POS_BYTE); // all bits once freed
            if (status == BASS_ACTIVE_STALLED || status > BASS_ACTIVE_PAUSED || pos > len)
                ++insane;
        }
    });
    // A fixed seed repeats the same sequence of calls on every run, though the thread timing still
    // varies.
    std::mt19937 random(7);
    const char *files[] = {"short1.mp3", "mono22.mp3", "s48.mp3", "vbr_xing.mp3"};
    for (int i = 0; i < 60; ++i) {
        const AudioHandle h = open(fixture(files[i % 4]));
        QVERIFY(h != 0);
        // The handle isn't cleared after the free below, so the watcher also queries streams that
        // are being freed or already gone.
        current = h;
        const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
        QVERIFY(BASS_ChannelPlay(h, false));
        for (int step = 0; step < 5; ++step) {
            QTest::qSleep(2);
            switch (random() % 5) {
            // The remainder stays below the length, so this seek is always in range and must
            // succeed, even when it falls inside a frame.
            case 0: QVERIFY(BASS_ChannelSetPosition(h, random() % length, BASS_POS_BYTE)); break;
            // The result is left unchecked because an earlier step may already have paused or
            // stopped the stream.
            case 1: BASS_ChannelPause(h); break;
            case 2: QVERIFY(BASS_ChannelPlay(h, random() % 2)); break;
            case 3: QVERIFY(BASS_ChannelStop(h)); break;
            // Gives 0.0 to 1.0 in steps of a tenth, all of them accepted volumes.
            default: QVERIFY(BASS_SetVolume(float(random() % 11) / 10)); break;
            }
        }
        QVERIFY(BASS_StreamFree(h));
    }
    done = true;
    watcher.join();
    QVERIFY(BASS_SetVolume(1.0f));
    QCOMPARE(insane.load(), 0);
}

// Stops and restarts the shared output, and must end with it running, since cleanupTestCase
// expects its first BASS_Free to succeed.
void TestAudioFiles::initTwiceAndWithoutDevice()
{
    // A second start is refused and leaves the running output alone.
    QVERIFY(!BASS_Init(-1, 44100, 0, nullptr, nullptr));
    AudioHandle h = open(fixture("short1.mp3"));
    QVERIFY(h != 0);

    // Free releases every stream.
    QVERIFY(BASS_Free());
    QCOMPARE(BASS_ChannelGetLength(h, BASS_POS_BYTE), kAudioFailed64);
    QVERIFY(!BASS_StreamFree(h));
    QCOMPARE(open(fixture("short1.mp3")), AudioHandle(0)); // output not started

    // A machine without a usable device.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    // SDL picks its driver from this environment variable when audio starts, so an unknown name
    // makes the start fail. The failed start must leave nothing behind: no stream opens and there
    // is nothing to free.
    QVERIFY(!BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QCOMPARE(open(fixture("short1.mp3")), AudioHandle(0));
    QVERIFY(!BASS_Free());

    // Brings back the silent driver, which also shows that a failed start doesn't prevent a later
    // one.
    qputenv("SDL_AUDIODRIVER", "dummy");
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const AudioHandle again = open(fixture("short1.mp3"));
    QVERIFY(again > h); // handles are never reused, not even after a restart
    QVERIFY(BASS_StreamFree(again));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAudioFiles)
#include "tst_audio_files.moc"
