// Song lengths: what decoding gives, measured again when a file changes, remembered per path,
// files that cannot be used, and names in UTF-16 and UTF-8.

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

class TestAudioLengths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lengthIsWhatDecodingGives_data();
    void lengthIsWhatDecodingGives();
    void changedFileIsMeasuredAgain_data();
    void changedFileIsMeasuredAgain();
    void rememberedLengthsKeepEveryPath();
    void unusableFilesFailAtOnce_data();
    void unusableFilesFailAtOnce();
    void pathsInUtf16AndUtf8();

private:
    QTemporaryDir m_tmp;
};

void TestAudioLengths::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void TestAudioLengths::cleanupTestCase()
{
    QVERIFY(BASS_Free());
    QVERIFY(!BASS_Free());
}

void TestAudioLengths::lengthIsWhatDecodingGives_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("samples"); // what lame was given; -1 when the file cannot know

    QTest::newRow("CBR, LAME tag") << "cbr44s.mp3" << qint64(3 * 44100);
    QTest::newRow("CBR, no tag") << "cbr44s_notag.mp3" << qint64(-1);
    QTest::newRow("VBR, Xing") << "vbr_xing.mp3" << qint64(3 * 44100);
    QTest::newRow("VBR, no tag") << "vbr_notag.mp3" << qint64(-1);
    QTest::newRow("VBR, no tag, 3 min") << "vbr_notag_3min.mp3" << qint64(-1);
    QTest::newRow("22.05 kHz mono") << "mono22.mp3" << qint64(2 * 22050);
    QTest::newRow("48 kHz") << "s48.mp3" << qint64(2 * 48000);
    QTest::newRow("8 kHz MPEG-2.5") << "mpeg25_8k.mp3" << qint64(-1);
    QTest::newRow("large ID3v2") << "id3big.mp3" << qint64(3 * 44100);
    QTest::newRow("truncated") << "truncated.mp3" << qint64(-1);
    QTest::newRow("2.5 s") << "len2_5.mp3" << qint64(110250);
    QTest::newRow("48 kHz, ending in part of a 44.1 kHz frame") << "s48_part_frame.mp3" << qint64(97000);
}

void TestAudioLengths::lengthIsWhatDecodingGives()
{
    QFETCH(QString, file);
    QFETCH(qint64, samples);
    const ReferenceDecode ref = referenceDecode(fixture(file.toUtf8().constData()));
    QVERIFY(!ref.pcm.isEmpty());
    const int frameBytes = 2 * ref.channels;

    const AudioHandle h = open(fixture(file.toUtf8().constData()));
    QVERIFY(h != 0);
    const std::uint64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    QCOMPARE(length, std::uint64_t(ref.pcm.size()));
    if (samples >= 0)
        QCOMPARE(length, std::uint64_t(samples * frameBytes));
    QCOMPARE(BASS_ChannelBytes2Seconds(h, length), double(length) / (ref.rate * frameBytes));
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), std::uint64_t(0));

    // Played through the layer's own output path, the stream gives exactly that much.
    const QByteArray sent = renderToEnd(h);
    if (ref.rate == 44100 && ref.channels == 2) {
        QVERIFY(sent == ref.pcm);
    } else {
        // All that libsoxr gives, its last frame included, wherever the exact length ends.
        const qint64 deviceFrames = soxrFrames(qint64(length / frameBytes), ref.rate, ref.channels);
        QCOMPARE(qint64(sent.size()), deviceFrames * 4);
    }
    QCOMPARE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    QCOMPARE(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    QVERIFY(BASS_StreamFree(h));

    // Opened again (a song start after its probe), the file is not scanned again; length,
    // sound and a seek near the end stay exactly what decoding gives.
    const AudioHandle again = open(fixture(file.toUtf8().constData()));
    QVERIFY(again != 0);
    QCOMPARE(BASS_ChannelGetLength(again, BASS_POS_BYTE), length);
    QVERIFY(renderToEnd(again) == sent);
    std::uint64_t nearEnd = length / 10 * 9;
    nearEnd -= nearEnd % std::uint64_t(frameBytes);
    QVERIFY(BASS_ChannelSetPosition(again, nearEnd, BASS_POS_BYTE));
    const QByteArray tail = renderToEnd(again);
    if (ref.rate == 44100 && ref.channels == 2)
        QVERIFY(tail == ref.pcm.mid(qsizetype(nearEnd)));
    QCOMPARE(BASS_ChannelGetPosition(again, BASS_POS_BYTE), length);
    QVERIFY(BASS_StreamFree(again));
}

void TestAudioLengths::changedFileIsMeasuredAgain_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("CBR, no tag") << "cbr44s_notag.mp3";
    QTest::newRow("VBR, no tag") << "vbr_notag.mp3";
}

void TestAudioLengths::changedFileIsMeasuredAgain()
{
    // A file without a length tag is measured by a scan; the result is kept for the same
    // path, size and modification time only.
    QFETCH(QString, file);
    const QByteArray whole = readAll(fixture(file.toUtf8().constData()));
    QVERIFY(whole.size() > 4000);
    const QString path = m_tmp.filePath(QStringLiteral("changing_") + file);
    writeFile(path, whole);
    setModified(path, 1700000000);
    const std::uint64_t full = lengthOf(path);
    QCOMPARE(full, std::uint64_t(referenceDecode(path).pcm.size()));

    // The same size, its second half zeros: only the time tells.
    const QByteArray padded = whole.left(whole.size() / 2) + QByteArray(whole.size() - whole.size() / 2, '\0');
    writeFile(path, padded);
    setModified(path, 1700000000);
    QCOMPARE(lengthOf(path), full); // path, size and time as when measured: taken as unchanged
    setModified(path, 1700000001);
    const std::uint64_t paddedLength = lengthOf(path);
    QCOMPARE(paddedLength, std::uint64_t(referenceDecode(path).pcm.size()));
    QVERIFY(paddedLength < full);
    QCOMPARE(lengthOf(path), paddedLength);

    // Cut to half: another size, the time put back to the first.
    writeFile(path, whole.left(whole.size() / 2));
    setModified(path, 1700000000);
    const std::uint64_t half = lengthOf(path);
    QCOMPARE(half, std::uint64_t(referenceDecode(path).pcm.size()));
    QVERIFY(half < full);
}

void TestAudioLengths::rememberedLengthsKeepEveryPath()
{
    LengthCache cache;
    const KnownLength ten{10, 44100, 2}, eleven{11, 44100, 2};
    for (int i = 0; i < 1000; ++i)
        cache.store({"/song" + std::to_string(i) + ".mp3", 100, 1}, {i, 44100, 2});
    QCOMPARE(cache.size(), std::size_t(1000));
    QCOMPARE(cache.find({"/song0.mp3", 100, 1}), std::optional<KnownLength>({0, 44100, 2}));
    QCOMPARE(cache.find({"/song999.mp3", 100, 1}), std::optional<KnownLength>({999, 44100, 2}));
    QCOMPARE(cache.find({"/song1000.mp3", 100, 1}), std::nullopt);
    // Size and time must both match; a path keeps one entry, a new version replaces the old.
    const LengthKey a{"/a.mp3", 100, 1};
    cache.store(a, ten);
    QCOMPARE(cache.find({"/a.mp3", 101, 1}), std::nullopt);
    QCOMPARE(cache.find({"/a.mp3", 100, 2}), std::nullopt);
    cache.store({"/a.mp3", 100, 2}, eleven);
    QCOMPARE(cache.find(a), std::nullopt);
    QCOMPARE(cache.find({"/a.mp3", 100, 2}), std::optional<KnownLength>(eleven));
    QCOMPARE(cache.size(), std::size_t(1001));
}

void TestAudioLengths::unusableFilesFailAtOnce_data()
{
    QTest::addColumn<QString>("path");
    const QString dir = m_tmp.path();

    QVERIFY(::mkfifo(QFile::encodeName(dir + "/fifo.mp3").constData(), 0600) == 0);
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.mp3")));
    QFile png(dir + "/picture.mp3");
    QVERIFY(png.open(QIODevice::WriteOnly));
    png.write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    png.write(QByteArray(3000, '\x5a'));
    png.close();
    QFile headOnly(dir + "/head_only.mp3");
    QVERIFY(headOnly.open(QIODevice::WriteOnly));
    headOnly.write(readAll(fixture("cbr44s.mp3")).left(200)); // not even its first frame
    headOnly.close();

    QTest::newRow("FIFO") << dir + "/fifo.mp3";
    QTest::newRow("directory") << dir + "/folder.mp3";
    QTest::newRow("/dev/zero") << "/dev/zero";
    QTest::newRow("missing") << dir + "/missing.mp3";
    QTest::newRow("under a file") << fixture("cbr44s.mp3") + "/x.mp3";
    QTest::newRow("empty") << fixture("empty.mp3");
    QTest::newRow("text") << fixture("text.mp3");
    QTest::newRow("8 zero bytes") << fixture("zeros8.mp3");
    QTest::newRow("PNG named .mp3") << dir + "/picture.mp3";
    QTest::newRow("cut before first frame") << dir + "/head_only.mp3";
    QTest::newRow("empty path") << QString();
}

void TestAudioLengths::unusableFilesFailAtOnce()
{
    QFETCH(QString, path);
    QElapsedTimer timer;
    timer.start();
    const AudioHandle h = open(path);
    const qint64 ms = timer.elapsed();
    QCOMPARE(h, AudioHandle(0));
    QVERIFY2(ms < 100, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
}

void TestAudioLengths::pathsInUtf16AndUtf8()
{
    const QString path = fixture("Cântec ăîșț ü.mp3");
    const AudioHandle wide = BASS_StreamCreateFile(false, path.utf16(), 0, 0, BASS_UNICODE);
    QVERIFY(wide != 0);
    QCOMPARE(BASS_ChannelGetLength(wide, BASS_POS_BYTE), std::uint64_t(529200));
    const QByteArray utf8 = path.toUtf8();
    const AudioHandle narrow = BASS_StreamCreateFile(false, utf8.constData(), 0, 0, 0);
    QVERIFY(narrow != 0);
    QVERIFY(narrow != wide);
    QVERIFY(BASS_StreamFree(wide));
    QVERIFY(BASS_StreamFree(narrow));

    // A UTF-16 path without the flag reads as the one-byte string "/" (a directory).
    QCOMPARE(BASS_StreamCreateFile(false, path.utf16(), 0, 0, 0), AudioHandle(0));
    // An unpaired surrogate names no file.
    QString broken = path;
    broken.insert(broken.size() - 4, QChar(0xd800));
    QCOMPARE(BASS_StreamCreateFile(false, broken.utf16(), 0, 0, BASS_UNICODE), AudioHandle(0));
    // Only whole files from disk.
    QCOMPARE(BASS_StreamCreateFile(true, path.utf16(), 0, 0, BASS_UNICODE), AudioHandle(0));
    QCOMPARE(BASS_StreamCreateFile(false, path.utf16(), 100, 0, BASS_UNICODE), AudioHandle(0));
    QCOMPARE(BASS_StreamCreateFile(false, nullptr, 0, 0, BASS_UNICODE), AudioHandle(0));
}

QTEST_GUILESS_MAIN(TestAudioLengths)
#include "tst_audio_lengths.moc"
