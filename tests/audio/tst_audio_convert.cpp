// What reaches the device from files at other rates and channel counts, cut-off files and
// damaged ones, through the layer's own output path (twAudioRenderToEnd). The yardsticks are
// run here on the same decode: `sox ... rate -v` for resampling, `mpg123 --gapless` for what
// libmpg123 gives.

#include "audio.h"
#include "audio_testing.h"
#include "reference.h"
#include "tone.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

#include <mpg123.h>

namespace {

void appendTo(const unsigned char *data, std::size_t bytes, void *context)
{
    static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(data), qsizetype(bytes));
}

QByteArray renderToEnd(AudioHandle handle)
{
    QByteArray out;
    twAudioRenderToEnd(handle, &appendTo, &out);
    return out;
}

AudioHandle open(const QString &name)
{
    return BASS_StreamCreateFile(false, fixture(name.toUtf8().constData()).utf16(), 0, 0, BASS_UNICODE);
}

// Runs a tool with input on stdin; its stdout, empty if it failed.
QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// `sox rate -v` of 16-bit PCM to the device's rate, undithered.
QByteArray soxToDevice(const QByteArray &pcm, int rate, int channels)
{
    return run(QStringLiteral("sox"),
               {"-t", "raw", "-r", QString::number(rate), "-c", QString::number(channels), "-e", "signed",
                "-b", "16", "-", "-D", "-t", "raw", "-r", "44100", "-", "rate", "-v"},
               pcm);
}

QByteArray mpg123Gapless(const QString &name)
{
    return run(QStringLiteral("mpg123"), {"-q", "--gapless", "-s", fixture(name.toUtf8().constData())});
}

// One channel of 16-bit interleaved PCM.
QVector<double> channelOf(const QByteArray &pcm, int channels, int channel)
{
    QVector<double> x(pcm.size() / (2 * channels));
    for (qsizetype i = 0; i < x.size(); ++i) {
        std::int16_t s;
        std::memcpy(&s, pcm.constData() + (i * channels + channel) * 2, 2);
        x[i] = s;
    }
    return x;
}

// How far apart two recordings of the same sound are, in dB against the first, between
// `skip` frames from either end.
double differenceDb(const QVector<double> &a, const QVector<double> &b, qsizetype skip)
{
    double signal = 0, diff = 0;
    for (qsizetype i = skip; i + skip < qMin(a.size(), b.size()); ++i) {
        signal += a[i] * a[i];
        diff += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return 10 * std::log10(diff / signal);
}

// libmpg123's decode of a file in the parts it comes in, each at its own rate.
QVector<QPair<int, QByteArray>> decodeParts(const QString &path)
{
    QVector<QPair<int, QByteArray>> parts;
    mpg123_handle *h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    if (mpg123_open(h, QFile::encodeName(path).constData()) == MPG123_OK) {
        unsigned char buffer[4608];
        for (;;) {
            size_t done = 0;
            const int rc = mpg123_read(h, buffer, sizeof buffer, &done);
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(h, &rate, &channels, &encoding);
                if (parts.isEmpty() || parts.last().first != rate)
                    parts.append({int(rate), QByteArray()});
            }
            if (!parts.isEmpty())
                parts.last().second.append(reinterpret_cast<const char *>(buffer), qsizetype(done));
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(h);
    return parts;
}

} // namespace

class TestAudioConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tonesAtOtherRatesComeOutClean_data();
    void tonesAtOtherRatesComeOutClean();
    void seekInResampledSongGoesOnInStep();
    void monoAtDeviceRateIsDoubledExactly();
    void cutOffHeadKeepsItsStartTrim_data();
    void cutOffHeadKeepsItsStartTrim();
    void lastFramesAtAnotherRateReachTheDevice();
    void partsAtTwoRatesLastEachAtItsOwn();
    void resampledPartsKeepTheirOwnChannels();
    void damagedMiddlePlaysOn_data();
    void damagedMiddlePlaysOn();
    void noByteLiesPastTheLength_data();
    void noByteLiesPastTheLength();
};

void TestAudioConvert::initTestCase()
{
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QVERIFY2(!run(QStringLiteral("sox"), {"--version"}).isEmpty(), "sox is needed (scripts/setup.sh)");
    QVERIFY2(!run(QStringLiteral("mpg123"), {"--version"}).isEmpty(), "mpg123 is needed (scripts/setup.sh)");
}

void TestAudioConvert::cleanupTestCase()
{
    BASS_Free();
}

void TestAudioConvert::tonesAtOtherRatesComeOutClean_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    for (int rate : {48000, 32000, 24000, 22050, 16000, 12000, 11025, 8000}) {
        for (int channels : {1, 2})
            QTest::addRow("%d Hz %s", rate, channels == 1 ? "mono" : "stereo") << rate << channels;
    }
}

void TestAudioConvert::tonesAtOtherRatesComeOutClean()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    const QString name = QStringLiteral("tone1k_%1_%2.mp3").arg(rate).arg(channels);
    const ReferenceDecode ref = referenceDecode(fixture(name.toUtf8().constData()));
    QCOMPARE(ref.rate, rate);
    const QByteArray sox = soxToDevice(ref.pcm, rate, channels);
    QVERIFY(!sox.isEmpty());

    const AudioHandle h = open(name);
    QVERIFY(h != 0);
    const QByteArray out = renderToEnd(h);
    QVERIFY(BASS_StreamFree(h));
    // As long as the source, to the frame, and nothing lost at either end to the filter's
    // delay: the whole of it in step with sox's.
    const qsizetype frames = soxrFrames(ref.pcm.size() / (2 * channels), rate, channels);
    QCOMPARE(out.size(), frames * 4);
    QVERIFY(qAbs(sox.size() / (2 * channels) - frames) <= 1);
    const QVector<double> ours = channelOf(out, 2, 0);
    const QVector<double> theirs = channelOf(sox, channels, 0);
    const double apart = differenceDb(theirs, ours, 441);
    QVERIFY2(apart < -40, qPrintable(QStringLiteral("%1 dB from sox's").arg(apart)));
    // Mono reaches both channels alike.
    if (channels == 1)
        QCOMPARE(channelOf(out, 2, 1), ours);

    for (int channel = 0; channel < 2; ++channel) {
        const ToneMeasure got = measureTone(out, 44100, 2, channel, 1000);
        const ToneMeasure want = measureTone(sox, 44100, channels, qMin(channel, channels - 1), 1000);
        const double ppm = (got.frequency - 1000) / 1000 * 1e6;
        qInfo("%d Hz %d ch, channel %d: THD+N %.2f dB (sox rate -v %.2f dB), %.3f ppm", rate, channels,
              channel, got.thdN, want.thdN, ppm);
        QVERIFY2(got.thdN <= want.thdN + 1.0, qPrintable(QString::number(got.thdN)));
        QVERIFY2(qAbs(ppm) <= 10, qPrintable(QString::number(ppm)));
    }
}

void TestAudioConvert::seekInResampledSongGoesOnInStep()
{
    const QString name = QStringLiteral("tone1k_48000_2.mp3");
    const AudioHandle h = open(name);
    QVERIFY(h != 0);
    const QByteArray whole = renderToEnd(h);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const std::uint64_t at = length / 2 / 4 * 4;
    QVERIFY(BASS_ChannelSetPosition(h, at, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), at);
    const QByteArray tail = renderToEnd(h);
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QVERIFY(BASS_StreamFree(h));
    // The source frame the seek went to, at the device's rate: the rest of the song from there,
    // the same sound as played through.
    const qsizetype from = qsizetype(at / 4) * 44100 / 48000;
    QVERIFY(qAbs(tail.size() / 4 - (whole.size() / 4 - from)) <= 1);
    const double apart = differenceDb(channelOf(whole.mid(from * 4), 2, 0), channelOf(tail, 2, 0), 441);
    QVERIFY2(apart < -40, qPrintable(QStringLiteral("%1 dB from the song played through").arg(apart)));
}

void TestAudioConvert::monoAtDeviceRateIsDoubledExactly()
{
    const ReferenceDecode ref = referenceDecode(fixture("loud_mono44.mp3"));
    QCOMPARE(ref.channels, 1);
    QByteArray doubled;
    for (qsizetype i = 0; i + 2 <= ref.pcm.size(); i += 2)
        doubled += ref.pcm.mid(i, 2) + ref.pcm.mid(i, 2);
    const AudioHandle h = open(QStringLiteral("loud_mono44.mp3"));
    QVERIFY(h != 0);
    QVERIFY(renderToEnd(h) == doubled);
    QVERIFY(BASS_StreamFree(h));
}

void TestAudioConvert::cutOffHeadKeepsItsStartTrim_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("44.1 kHz stereo VBR") << "cut_vbr44.mp3";
    QTest::newRow("22.05 kHz mono VBR") << "cut_vbr22.mp3";
    QTest::newRow("44.1 kHz CBR") << "truncated.mp3";
}

void TestAudioConvert::cutOffHeadKeepsItsStartTrim()
{
    QFETCH(QString, file);
    const QByteArray gapless = mpg123Gapless(file);
    QVERIFY(!gapless.isEmpty());
    const ReferenceDecode ref = referenceDecode(fixture(file.toUtf8().constData()));
    QVERIFY(ref.pcm == gapless);

    const AudioHandle h = open(file);
    QVERIFY(h != 0);
    QCOMPARE(BASS_ChannelGetLength(h, BASS_POS_BYTE), std::uint64_t(gapless.size()));
    const QByteArray out = renderToEnd(h);
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), std::uint64_t(gapless.size()));
    QVERIFY(BASS_StreamFree(h));
    if (ref.rate == 44100 && ref.channels == 2) {
        QVERIFY(out == gapless);
    } else {
        // In step with the gapless decode resampled by sox: the trim is there.
        const QByteArray sox = soxToDevice(gapless, ref.rate, ref.channels);
        const double apart = differenceDb(channelOf(sox, ref.channels, 0), channelOf(out, 2, 0), 441);
        QVERIFY2(apart < -40, qPrintable(QStringLiteral("%1 dB from the gapless decode").arg(apart)));
    }
    // A second open measures alike (the length is remembered, the trim stays).
    const AudioHandle again = open(file);
    QCOMPARE(BASS_ChannelGetLength(again, BASS_POS_BYTE), std::uint64_t(gapless.size()));
    QVERIFY(renderToEnd(again) == out);
    QVERIFY(BASS_StreamFree(again));
}

void TestAudioConvert::lastFramesAtAnotherRateReachTheDevice()
{
    const auto parts = decodeParts(fixture("rate_change_end.mp3"));
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].first, 44100);
    QCOMPARE(parts[1].first, 11025);
    const QByteArray &first = parts[0].second;
    const QByteArray &last = parts[1].second;
    const AudioHandle h = open(QStringLiteral("rate_change_end.mp3"));
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const QByteArray out = renderToEnd(h);
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QVERIFY(BASS_StreamFree(h));
    // The first part untouched, then all of the last, resampled: four device frames for each.
    QVERIFY(out.left(first.size()) == first);
    QCOMPARE(out.size() - first.size(), last.size() * 4);
    const QByteArray sox = soxToDevice(last, 11025, 2);
    const double apart = differenceDb(channelOf(sox, 2, 0), channelOf(out.mid(first.size()), 2, 0), 44);
    QVERIFY2(apart < -30, qPrintable(QStringLiteral("%1 dB from the last part resampled by sox").arg(apart)));
}

// What the device was given so far, and how far the elapsed time the stream reads at each
// step lies from it.
struct Heard
{
    AudioHandle handle = 0;
    QByteArray pcm;
    double worst = 0; // seconds
};

void hear(const unsigned char *data, std::size_t bytes, void *context)
{
    auto &heard = *static_cast<Heard *>(context);
    heard.pcm.append(reinterpret_cast<const char *>(data), qsizetype(bytes));
    const double elapsed = BASS_ChannelBytes2Seconds(heard.handle, BASS_ChannelGetPosition(heard.handle, BASS_POS_BYTE));
    heard.worst = qMax(heard.worst, qAbs(elapsed - double(heard.pcm.size() / 4) / 44100));
}

void TestAudioConvert::partsAtTwoRatesLastEachAtItsOwn()
{
    // 7 s at 44.1 kHz, then 7.31 s at 48 kHz: its samples count alike in bytes, each part's
    // at its own rate in seconds.
    const QString name = QStringLiteral("rate_change_mid.mp3");
    const QVector<ReferencePart> parts = referenceParts(fixture(name.toUtf8().constData()));
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].rate, 44100);
    QCOMPARE(parts[1].rate, 48000);
    const qint64 first = parts[0].pcm.size() / 4, second = parts[1].pcm.size() / 4;
    const double seconds = double(first) / 44100 + double(second) / 48000;
    QVERIFY2(seconds > 14.3 && seconds < 14.4, qPrintable(QString::number(seconds)));

    const AudioHandle h = open(name);
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    QCOMPARE(length, std::uint64_t(first + second) * 4);
    QCOMPARE(BASS_ChannelBytes2Seconds(h, length), seconds);
    QCOMPARE(BASS_ChannelBytes2Seconds(h, std::uint64_t(first) * 4), double(first) / 44100);
    // A save's measurement is the stream's, to the bit.
    QVERIFY(twAudioFileSeconds(QFile::encodeName(fixture(name.toUtf8().constData())).constData())
            == BASS_ChannelBytes2Seconds(h, length));

    // Played through: the first part as decoded, then all that libsoxr makes of the second.
    // The elapsed time keeps to what was heard, and reads the whole time at the end.
    Heard heard{h, {}, 0};
    twAudioRenderToEnd(h, &hear, &heard);
    QVERIFY(heard.pcm.left(parts[0].pcm.size()) == parts[0].pcm);
    QCOMPARE(heard.pcm.size() / 4, first + soxrFrames(second, 48000, 2));
    QVERIFY2(heard.worst < 1e-3, qPrintable(QStringLiteral("elapsed %1 s from what was heard").arg(heard.worst)));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QCOMPARE(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)), seconds);

    // A seek 2 s into the second part reads that time and plays the rest of it at its pitch.
    const std::uint64_t at = std::uint64_t(first + 2 * 48000) * 4;
    QVERIFY(BASS_ChannelSetPosition(h, at, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), at);
    QCOMPARE(BASS_ChannelBytes2Seconds(h, at), double(first) / 44100 + 2.0);
    Heard rest{h, {}, 0};
    twAudioRenderToEnd(h, &hear, &rest);
    QCOMPARE(rest.pcm.size() / 4, soxrFrames(second - 2 * 48000, 48000, 2));
    const ToneMeasure tone = measureTone(rest.pcm, 44100, 2, 0, 660);
    QVERIFY2(qAbs(tone.frequency - 660) < 0.5 && tone.thdN < -40,
             qPrintable(QStringLiteral("%1 Hz, %2 dB").arg(tone.frequency).arg(tone.thdN)));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QVERIFY(BASS_StreamFree(h));
}

void TestAudioConvert::resampledPartsKeepTheirOwnChannels()
{
    // 1 s of mono, then 1 s of stereo (440 Hz left, 660 Hz right), both at 22.05 kHz: each
    // part converted on its own, in its own channels.
    const QString name = QStringLiteral("mono_then_stereo22.mp3");
    const QVector<ReferencePart> parts = referenceParts(fixture(name.toUtf8().constData()));
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0].channels, 1);
    QCOMPARE(parts[1].channels, 2);
    const AudioHandle h = open(name);
    QVERIFY(h != 0);
    const QByteArray out = renderToEnd(h);
    QVERIFY(BASS_StreamFree(h));
    const qint64 first = soxrFrames(parts[0].pcm.size() / 2, 22050, 1);
    QCOMPARE(out.size() / 4, first + soxrFrames(parts[1].pcm.size() / 4, 22050, 2));
    const QByteArray mono = out.left(first * 4), stereo = out.mid(first * 4);
    QCOMPARE(channelOf(mono, 2, 0), channelOf(mono, 2, 1));
    for (int channel = 0; channel < 2; ++channel) {
        const QByteArray sox = soxToDevice(parts[channel].pcm, 22050, parts[channel].channels);
        const QByteArray &ours = channel == 0 ? mono : stereo;
        for (int c = 0; c < parts[channel].channels; ++c) {
            const double apart = differenceDb(channelOf(sox, parts[channel].channels, c), channelOf(ours, 2, c), 441);
            QVERIFY2(apart < -40, qPrintable(QStringLiteral("part %1, channel %2: %3 dB from sox").arg(channel).arg(c).arg(apart)));
        }
    }
    const ToneMeasure left = measureTone(stereo, 44100, 2, 0, 440), right = measureTone(stereo, 44100, 2, 1, 660);
    QVERIFY2(qAbs(left.frequency - 440) < 0.5 && qAbs(right.frequency - 660) < 0.5,
             qPrintable(QStringLiteral("%1 Hz left, %2 Hz right").arg(left.frequency).arg(right.frequency)));
}

void TestAudioConvert::damagedMiddlePlaysOn_data()
{
    QTest::addColumn<QString>("file");
    // libmpg123 gets past the first on its own; the second is longer than its resync reach,
    // where mpg123 itself stops.
    QTest::newRow("500 bytes zeroed") << "damaged_short.mp3";
    QTest::newRow("3000 bytes zeroed") << "damaged_long.mp3";
}

void TestAudioConvert::damagedMiddlePlaysOn()
{
    QFETCH(QString, file);
    // The damage starts 1.2 s into the 3 s song. What libmpg123 gives around it depends on how
    // much each read asks for (mpg123 itself gives different lengths into a pipe and into a
    // file), so the check is the song before it to the sample, and the song after it.
    const QByteArray clean = referenceDecode(fixture("cbr44s.mp3")).pcm;
    const AudioHandle h = open(file);
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const QByteArray out = renderToEnd(h);
    // It ends where the decode does, and reads as at its end.
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    QVERIFY(BASS_StreamFree(h));
    QVERIFY(std::uint64_t(out.size()) <= length);
    QVERIFY(out.left(200000) == clean.left(200000));
    QVERIFY2(out.size() > clean.size() * 9 / 10, qPrintable(QString::number(out.size())));
    const ToneMeasure end = measureTone(out.right(44100 * 4 / 2), 44100, 2, 0, 440, 0.05);
    QVERIFY2(qAbs(end.frequency - 440) < 0.5 && end.thdN < -40,
             qPrintable(QStringLiteral("%1 Hz, %2 dB").arg(end.frequency).arg(end.thdN)));
}

void TestAudioConvert::noByteLiesPastTheLength_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("offset"); // of a stretch zeroed in a copy; -1: the file as it is
    QTest::addColumn<qint64>("bytes");
    const QDir regressions(QStringLiteral(TW_REGRESSION_DIR));
    for (const QFileInfo &dir : regressions.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo &file : QDir(dir.filePath()).entryInfoList({QStringLiteral("*.mp3")}, QDir::Files))
            QTest::addRow("%s/%s", qPrintable(dir.fileName()), qPrintable(file.fileName()))
                << file.filePath() << qint64(-1) << qint64(0);
    }
    // Damage anywhere, shorter and longer than libmpg123's resync reach, in this build's song
    // and in that of a build whose fixtures differed.
    const QStringList songs{fixture("cbr44s.mp3"), regressions.filePath(QStringLiteral("damage-past-length/cbr44s.mp3"))};
    for (int song = 0; song < songs.size(); ++song) {
        for (qint64 offset = 500; offset < 48000; offset += 1500) {
            for (qint64 bytes : {100, 500, 3000})
                QTest::addRow("song %d, %lld bytes zeroed at %lld", song, bytes, offset) << songs[song] << offset << bytes;
        }
    }
}

void TestAudioConvert::noByteLiesPastTheLength()
{
    QFETCH(QString, path);
    QFETCH(qint64, offset);
    QFETCH(qint64, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString file = path;
    if (offset >= 0) {
        QByteArray data = readAll(path);
        QVERIFY(offset < data.size());
        data.replace(offset, qMin(bytes, data.size() - offset), QByteArray(qMin(bytes, data.size() - offset), '\0'));
        file = dir.filePath(QStringLiteral("damaged.mp3"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(data), data.size());
    }
    const AudioHandle h = BASS_StreamCreateFile(false, file.utf16(), 0, 0, BASS_UNICODE);
    QVERIFY(h != 0);
    // 44.1 kHz stereo, as the song was made: every byte played is a byte of the stream's.
    QCOMPARE(BASS_ChannelBytes2Seconds(h, 176400), 1.0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const QByteArray out = renderToEnd(h);
    QVERIFY2(std::uint64_t(out.size()) <= length,
             qPrintable(QStringLiteral("%1 bytes played of %2").arg(out.size()).arg(length)));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    QVERIFY(BASS_StreamFree(h));
}

QTEST_GUILESS_MAIN(TestAudioConvert)
#include "tst_audio_convert.moc"
