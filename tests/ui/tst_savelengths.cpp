// Saving a playlist measures every row's length on all cores and remembers it for the run. The
// file must be the one a save measuring row after row, each with a stream of its own, writes.

#include "FileBytes.h"
#include "Windows4.h"
#include "Guard.h"
#include "ScrollBar.h"
#include "audio.h"
#include "audio_testing.h"
#include "m3u.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

bool setModified(const QString &path, qint64 secs)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime);
}

// The file as a save gave it before lengths were measured together: a fresh stream per row,
// nothing remembered from an earlier measurement.
QByteArray oneAtATime()
{
    const auto secondsOf = [](qsizetype row) {
        twAudioForgetLengths();
        const QByteArray file = Form1->lbPathSong->fileToOpen(int(row));
        const AudioHandle h = BASS_StreamCreateFile(false, file.constData(), 0, 0, 0);
        const double seconds = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE));
        if (h != 0)
            BASS_StreamFree(h);
        return wholeSeconds(seconds);
    };
    QByteArray bytes = formatM3u(Form1->lbPlaylist->items().texts(), Form1->lbPathSong->texts(),
                                 Form1->lbPathSong->codecs(), secondsOf);
    twAudioForgetLengths();
    return bytes;
}

} // namespace

class TestSaveLengths : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveIsTheRowByRowSaveAndStaysSoWhenFilesChange();
    void lengthsOfASaveAreNotMeasuredAgain();
    void songInPartsAtTwoRatesReadsItsTimeInTheWindow();

private:
    QByteArray save();
    QString copyOf(const QString &fixture, const QString &name);

    QScopedPointer<Windows4> m_w;
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestSaveLengths::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_w.reset(new Windows4);
    twAudioForgetLengths();
}

void TestSaveLengths::cleanup()
{
    m_w.reset();
    m_dir.reset();
}

QByteArray TestSaveLengths::save()
{
    const QString file = m_dir->filePath(QStringLiteral("saved.m3u"));
    QFile::remove(file);
    m_w->boxes.fileRuns.enqueue({file});
    guarded(Form1, [] { Form1->btnPLSaveClick(); });
    return readAll(file);
}

QString TestSaveLengths::copyOf(const QString &fixture, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile::remove(path);
    if (!QFile::copy(Windows4::fixture(fixture), path))
        return {};
    return path;
}

void TestSaveLengths::saveIsTheRowByRowSaveAndStaysSoWhenFilesChange()
{
    const QString changing = copyOf("cbr44s.mp3", "changing.mp3");
    const QString vanishing = copyOf("vbr_notag.mp3", "vanishing.mp3");
    const QString appearing = m_dir->filePath("appearing.mp3");
    const QString untagged = copyOf("cbr44s_notag.mp3", "untagged.mp3");
    QVERIFY(!changing.isEmpty() && !vanishing.isEmpty() && !untagged.isEmpty());
    const QString fifo = m_dir->filePath("fifo.mp3");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(writeAll(m_dir->filePath("empty.mp3"), {}));
    QVERIFY(writeAll(m_dir->filePath("plain.txt"), "not a song"));

    // Every kind of row, over and over, so that each thread gets some of each: tagged,
    // untagged, other rates and channel counts, and rows that cannot be opened.
    const QStringList sources{
        Windows4::fixture("cbr44s.mp3"), Windows4::fixture("len2_5.mp3"), Windows4::fixture("len3_5.mp3"),
        Windows4::fixture("mono22.mp3"), Windows4::fixture("mpeg25_8k.mp3"), Windows4::fixture("s48.mp3"),
        Windows4::fixture("vbr_xing.mp3"), Windows4::fixture("vbr_notag.mp3"),
        Windows4::fixture("truncated.mp3"), Windows4::fixture("id3big.mp3"), Windows4::fixture("text.mp3"),
        Windows4::fixture("rate_change_mid.mp3"),
        changing, vanishing, appearing, untagged, fifo, m_dir->filePath("empty.mp3"),
        m_dir->filePath("plain.txt"), m_dir->path(), m_dir->filePath("plain.txt/under.mp3"),
        QStringLiteral("/nonexistent/missing.mp3")};
    QStringList titles, paths;
    for (int row = 0; row < 1000; ++row) {
        titles.append(QStringLiteral("row %1").arg(row));
        paths.append(sources.at((row * 5) % sources.size())); // 5 and 22 are coprime: all kinds, mixed
    }
    Windows4::setPlaylist(titles, paths);

    const QByteArray first = oneAtATime();
    QVERIFY(first.contains("#EXTINF:-1,"));   // rows that cannot be opened are there
    QVERIFY(first.contains("#EXTINF:3,row")); // and songs of 3 s
    QVERIFY(first.contains("#EXTINF:2,row"));
    QVERIFY(first.contains("#EXTINF:14,row")); // 14.37 s in two parts at 44.1 and 48 kHz
    QVERIFY(!first.contains("#EXTINF:15,"));
    QCOMPARE(save(), first);
    QCOMPARE(save(), first); // every length remembered
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // Files change between saves: another song under the same name, one gone, one new, and
    // one rewritten with its size kept but a new time.
    QVERIFY(writeAll(changing, readAll(Windows4::fixture("len2_5.mp3"))));
    QVERIFY(QFile::remove(vanishing));
    QVERIFY(QFile::copy(Windows4::fixture("len3_5.mp3"), appearing));
    const QByteArray whole = readAll(untagged);
    QVERIFY(writeAll(untagged, whole.left(whole.size() / 2) + QByteArray(whole.size() - whole.size() / 2, '\0')));
    QVERIFY(setModified(untagged, QDateTime::currentSecsSinceEpoch() + 10));

    const QByteArray second = save();
    QCOMPARE(second, oneAtATime());
    QVERIFY(second != first);
}

void TestSaveLengths::lengthsOfASaveAreNotMeasuredAgain()
{
    // A song whose bytes change while its size and time stay: only a measurement would see it.
    const QString song = copyOf("cbr44s.mp3", "song.mp3");
    QVERIFY(!song.isEmpty());
    QVERIFY(setModified(song, 1700000000));
    Windows4::setPlaylist({"song"}, {song});
    QVERIFY(save().contains("#EXTINF:3,song"));

    QVERIFY(writeAll(song, QByteArray(readAll(song).size(), '\0')));
    QVERIFY(setModified(song, 1700000000));
    QCOMPARE(songSeconds(song), 3);     // the play's total time
    QVERIFY(save().contains("#EXTINF:3,song"));
    twAudioForgetLengths();
    QVERIFY(songSeconds(song) < 0);     // what a measurement gives now
}

void TestSaveLengths::songInPartsAtTwoRatesReadsItsTimeInTheWindow()
{
    // 7 s at 44.1 kHz, then 7.37 s at 48 kHz: 14 s in the total time and at the end, not the
    // 15 s its samples would last at the first rate.
    Form1->sbdelay->setValue(10); // the song is not started again meanwhile
    Windows4::setPlaylist({"parts"}, {Windows4::fixture("rate_change_mid.mp3")});
    Form1->lbPlaylist->setItemIndex(0);
    guarded(Form1, [] { emit Form1->lbPlaylist->dblClicked(); });
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pntotaltime->text(), formatTime(14));
    QVERIFY(BASS_ChannelSetPosition(songStream, BASS_ChannelGetLength(songStream, BASS_POS_BYTE), BASS_POS_BYTE));
    QTRY_COMPARE_WITH_TIMEOUT(Form1->pntimego->text(), formatTime(14), 3000);
    QVERIFY(save().contains("#EXTINF:14,parts\r\n"));
}

QTEST_MAIN(TestSaveLengths)
#include "tst_savelengths.moc"
