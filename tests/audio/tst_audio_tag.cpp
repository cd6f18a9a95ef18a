// Lengths read from a file's LAME tag alone must be what the decoder gives for the same file,
// and where the tag cannot tell, the decoder must be asked.

#include "audio.h"
#include "audio_testing.h"
#include "lametag.h"
#include "reference.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

AudioHandle open(const QString &path)
{
    return BASS_StreamCreateFile(false, path.utf16(), 0, 0, BASS_UNICODE);
}

// What the tag alone gives for these bytes of a whole file.
std::optional<KnownLength> fromTag(const QByteArray &file)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    const auto start = lametag::audioStart(bytes, std::size_t(file.size()));
    if (!start || *start >= file.size())
        return std::nullopt;
    return lametag::length(bytes + *start, std::size_t(file.size() - *start), *start, file.size());
}

std::uint16_t crc16(const QByteArray &data)
{
    std::uint16_t crc = 0;
    for (const char c : data) {
        crc ^= std::uint8_t(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xa001 : 0);
    }
    return crc;
}

// cbr44s.mp3 is MPEG-1 stereo with a full Info tag: its LAME extension starts at byte 156.
constexpr int kExtension = 156;

QByteArray withTagCrc(QByteArray file)
{
    const std::uint16_t crc = crc16(file.left(kExtension + 34));
    file[kExtension + 34] = char(crc >> 8);
    file[kExtension + 35] = char(crc & 0xff);
    return file;
}

QByteArray withDelayAndPadding(const QByteArray &file, int delay, int padding)
{
    QByteArray edited = file;
    edited[kExtension + 21] = char(delay >> 4);
    edited[kExtension + 22] = char(((delay & 0x0f) << 4) | (padding >> 8));
    edited[kExtension + 23] = char(padding & 0xff);
    return withTagCrc(edited);
}

// An ID3v2 tag of 30 bytes of frames before the file, with a footer after them where the flags
// ask for one.
QByteArray withId3(const QByteArray &file, char version, char flags)
{
    const char header[10] = {'I', 'D', '3', version, 0, flags, 0, 0, 0, 30};
    QByteArray tag(header, sizeof header);
    tag += QByteArray(30, '\0');
    if (flags & 0x10)
        tag += "3DI" + tag.mid(3, 7);
    return tag + file;
}

} // namespace

class TestAudioTag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tagGivesTheDecodersLength_data();
    void tagGivesTheDecodersLength();

private:
    QTemporaryDir m_tmp;
};

void TestAudioTag::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void TestAudioTag::cleanupTestCase()
{
    QVERIFY(BASS_Free());
}

void TestAudioTag::tagGivesTheDecodersLength_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("tagTells");

    const auto fixtureBytes = [](const char *name) { return readAll(fixture(name)); };
    const QByteArray cbr = fixtureBytes("cbr44s.mp3");
    QVERIFY(cbr.mid(36, 4) == "Info" && cbr.mid(40, 4) == QByteArray("\0\0\0\x0f", 4));
    QVERIFY(cbr.mid(kExtension, 4) == "LAME");
    QVERIFY(withTagCrc(cbr) == cbr); // the edits below write the check as LAME does

    const struct {
        const char *name;
        bool tagTells;
    } fixtures[] = {
        {"cbr44s.mp3", true},      {"vbr_xing.mp3", true},  {"abr44.mp3", true},
        {"mono22.mp3", true},      {"mono32.mp3", true},    {"vbr16mono.mp3", true},
        {"s48.mp3", true},         {"id3big.mp3", true},    {"id3small.mp3", true},
        {"len2_5.mp3", true},
        // 144-byte frames, too small for the LAME extension; frames with a CRC; no tag; a
        // file cut short of its tag's byte count; joined files.
        {"mpeg25_8k.mp3", false},  {"crc44.mp3", false},      {"cbr44s_notag.mp3", false}, {"vbr_notag.mp3", false},
        {"truncated.mp3", false},  {"mono_then_stereo.mp3", false},
    };
    for (const auto &f : fixtures)
        QTest::newRow(f.name) << fixtureBytes(f.name) << f.tagTells;

    QTest::newRow("ID3v2.3 tag") << withId3(cbr, 3, 0) << true;
    QTest::newRow("ID3v2.4 tag with a footer") << withId3(cbr, 4, 0x10) << true;
    // Version 2.3 has no footer: the decoder's reading of such a tag is its own.
    QTest::newRow("ID3v2.3 tag with 2.4's footer flag") << withId3(cbr, 3, 0x10) << false;
    QTest::newRow("no delay, long padding") << withDelayAndPadding(cbr, 0, 1500) << true;
    QTest::newRow("padding of the decoder's delay") << withDelayAndPadding(cbr, 576, 529) << true;
    // Shorter padding leaves a trim to the decoder.
    QTest::newRow("padding shorter than the decoder's delay") << withDelayAndPadding(cbr, 576, 100) << false;
    QByteArray badCrc = cbr;
    badCrc[kExtension + 35] = char(badCrc[kExtension + 35] ^ 1);
    QTest::newRow("tag fails its check") << badCrc << false;
    // Frames of 417 bytes: the second at 417, the third at 834.
    QByteArray noSecondFrame = cbr;
    QCOMPARE(std::uint8_t(noSecondFrame[417]), std::uint8_t(0xff));
    noSecondFrame[417] = 0;
    QTest::newRow("no frame after the tag") << noSecondFrame << false;
    // The decoder then takes its format from whatever it finds further on.
    QByteArray brokenThirdFrame = cbr;
    QCOMPARE(std::uint8_t(brokenThirdFrame[834]), std::uint8_t(0xff));
    brokenThirdFrame[834] = 0;
    QTest::newRow("the first audio frame followed by no frame") << brokenThirdFrame << false;
}

void TestAudioTag::tagGivesTheDecodersLength()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, tagTells);
    const QString path = m_tmp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".mp3");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
    out.close();

    // What playing the file shows.
    const AudioHandle h = open(path);
    QVERIFY(h != 0);
    const std::uint64_t bytes = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const double seconds = BASS_ChannelBytes2Seconds(h, bytes);
    QVERIFY(BASS_StreamFree(h));

    const auto tagged = fromTag(file);
    QCOMPARE(tagged.has_value(), tagTells);
    if (tagged) {
        QCOMPARE(std::uint64_t(tagged->samples) * std::uint64_t(2 * tagged->channels), bytes);
        const ReferenceDecode ref = referenceDecode(path);
        QCOMPARE(tagged->rate, ref.rate);
        QCOMPARE(tagged->channels, ref.channels);
    }
    // A save's measurement, with nothing remembered, agrees with it either way.
    twAudioForgetLengths();
    QCOMPARE(twAudioFileSeconds(QFile::encodeName(path).constData()), seconds);
}

QTEST_GUILESS_MAIN(TestAudioTag)
#include "tst_audio_tag.moc"
