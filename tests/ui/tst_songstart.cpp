// Song start: what a started song changes, the failures that leave the window naming the song
// before, the length probe, the time text, and songs too long for the bar's int range.

#include "Windows4.h"

#include "Guard.h"
#include "ScrollBar.h"
#include "errors.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

QString fixture(const char *name)
{
    return Windows4::fixture(QString::fromLatin1(name));
}

// Five playable one-second songs, titled by their file names.
void fiveSongs()
{
    // The titles count from 1 and the playlist rows from 0, so row 2 is short3.mp3.
    QStringList titles, paths;
    for (int i = 1; i <= 5; ++i) {
        titles << QStringLiteral("short%1.mp3").arg(i);
        paths << fixture(qPrintable(titles.last()));
    }
    Windows4::setPlaylist(titles, paths);
}

const QString kOpenFailed = QStringLiteral("Eroare la deschiderea fisierului");

} // namespace

// Each test that needs the player makes its own Windows4, fills the playlist and calls the main
// window's methods directly. Results are read from the global stream handle, the application title
// and the window's controls, while w.boxes keeps a record of the message boxes raised. Calls
// expected to throw go through guarded, which turns the exception into such a recorded box. The
// failure tests look at both sides: what has stopped and what still shows the song before.
class TestSongStart : public QObject {
    Q_OBJECT

private slots:
    void startNamesTheSongEverywhere();
    void captionShowsTheTitleAsItStands();
    void barRangeIsByteLengthMinusOne();
    void restartOfThePlayingRowPlaysFromTheStart();
    void unopenableFileWhileAnotherPlays_data();
    void unopenableFileWhileAnotherPlays();
    void negativeIndexLeavesTheSongPlaying();
    void indexPastTheEndStopsTheSongFirst();
    void showTotalTime();
    void songSecondsRoundsHalvesToEven_data();
    void songSecondsRoundsHalvesToEven();
    void formatTime_data();
    void formatTime();
    void songLongerThanTheBarsRange();
};

void TestSongStart::startNamesTheSongEverywhere()
{
    Windows4 w;
    fiveSongs();
    currentSong = 2;
    // The taskbar text is the application title alone, from the start.
    QCOMPARE(Form1->windowIconText(), applicationTitle());
    Form1->playSong(2);
    QVERIFY(w.boxes.shown.isEmpty());
    QVERIFY(songStream != 0);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tumblewick~short3.mp3"));
    QCOMPARE(applicationTitle(), QStringLiteral("short3.mp3"));
    QCOMPARE(Form1->windowIconText(), QStringLiteral("short3.mp3"));
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("short3.mp3"));
    QCOMPARE(currentSong, 2); // playSong leaves it to its caller

    // Boxes without a caption of their own now carry the song's title.
    guarded(Form1, [] { throw IoError(QStringLiteral("File not found")); });
    QCOMPARE(w.boxes.shown.last().caption, QStringLiteral("short3.mp3"));
}

void TestSongStart::captionShowsTheTitleAsItStands()
{
    // "[*]" means something to the window system's caption; a song may be called that.
    Windows4 w;
    Windows4::setPlaylist({"a [*] b"}, {fixture("short1.mp3")});
    // The native window whose title is read below exists only once the window has been shown.
    Form1->show();
    Form1->playSong(0);
    QVERIFY(w.boxes.shown.isEmpty());
    // The native title is compared because windowTitle() would return the text as it was set, with
    // the marker still in it even if the caption on screen had lost it.
    QCOMPARE(Form1->windowHandle()->title(), QStringLiteral("Tumblewick~a [*] b"));
    QCOMPARE(applicationTitle(), QStringLiteral("a [*] b"));
}

void TestSongStart::barRangeIsByteLengthMinusOne()
{
    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("three seconds")}, {fixture("cbr44s.mp3")});
    Form1->playSong(0);
    // 3 s of 44.1 kHz 16-bit stereo: 3 * 44100 samples of 4 bytes.
    QCOMPARE(BASS_ChannelGetLength(songStream, BASS_POS_BYTE), std::uint64_t(3 * 44100 * 4));
    QCOMPARE(Form1->scbTrackBar->minimum(), 0);
    // The highest value is the offset of the last byte: 529200 bytes give 529199. That fits an
    // int, so one unit stays one byte.
    QCOMPARE(Form1->scbTrackBar->maximum(), 3 * 44100 * 4 - 1);
    QCOMPARE(Form1->trackBarBytesPerUnit, qint64(1));
    QCOMPARE(Form1->scbTrackBar->value(), 0);
}

void TestSongStart::restartOfThePlayingRowPlaysFromTheStart()
{
    Windows4 w;
    fiveSongs();
    Form1->playSong(0);
    const AudioHandle first = songStream;
    // The first play opens the device (and loads the sound library): heard a little later.
    QTRY_VERIFY_WITH_TIMEOUT(BASS_ChannelGetPosition(first, BASS_POS_BYTE) > 0, 5000);

    Form1->playSong(0);
    // A restart opens a new stream instead of rewinding the old one, so a handle kept from before
    // is dead afterwards.
    QVERIFY(songStream != first);
    QCOMPARE(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED); // released
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    // The song is already running again, so exact zero cannot be asked for. At 44.1 kHz 16-bit
    // stereo this bound is a quarter of a second.
    QVERIFY(BASS_ChannelGetPosition(songStream, BASS_POS_BYTE) < 44100);
    QVERIFY(w.boxes.shown.isEmpty());
}

void TestSongStart::unopenableFileWhileAnotherPlays_data()
{
    QTest::addColumn<QString>("path");
    // The rows fail in different ways: nothing at the path, contents that are not audio, no
    // contents at all, and a path that is not a file.
    QTest::newRow("missing") << QStringLiteral("/nonexistent/gone.mp3");
    QTest::newRow("text, not MP3") << fixture("text.mp3");
    QTest::newRow("empty file") << fixture("empty.mp3");
    QTest::newRow("a folder") << QStringLiteral(TW_FIXTURE_DIR);
}

void TestSongStart::unopenableFileWhileAnotherPlays()
{
    QFETCH(QString, path);
    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("Good"), QStringLiteral("Bad")}, {fixture("cbr44s.mp3"), path});
    Form1->playSong(0);
    const AudioHandle playing = songStream;
    // Kept to show that the failed start does not touch the bar's range either.
    const int maximum = Form1->scbTrackBar->maximum();
    QCOMPARE(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING);

    Form1->playSong(1);
    QCOMPARE(w.boxes.messages(), QStringList{kOpenFailed});
    // The box takes its caption from the application title, which is still that of the first song
    // when the open fails.
    QCOMPARE(w.boxes.shown.first().caption, QStringLiteral("Good"));
    // The old stream is given up before the new file has proved playable, so after the failure
    // nothing plays although the names remain.
    QCOMPARE(songStream, AudioHandle(0));
    QCOMPARE(BASS_ChannelIsActive(playing), BASS_ACTIVE_STOPPED);
    // Everything still names the song before.
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tumblewick~Good"));
    QCOMPARE(applicationTitle(), QStringLiteral("Good"));
    QCOMPARE(Form1->windowIconText(), QStringLiteral("Good"));
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("Good"));
    QCOMPARE(Form1->scbTrackBar->maximum(), maximum);
}

void TestSongStart::negativeIndexLeavesTheSongPlaying()
{
    Windows4 w;
    fiveSongs();
    Form1->playSong(1);
    const AudioHandle playing = songStream;

    // A negative row is refused before the running stream is touched, unlike a row past the end,
    // which is tested next.
    guarded(Form1, [] { Form1->playSong(-1); });
    QCOMPARE(w.boxes.errors(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    QCOMPARE(songStream, playing);
    QCOMPARE(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tumblewick~short2.mp3"));
}

void TestSongStart::indexPastTheEndStopsTheSongFirst()
{
    Windows4 w;
    fiveSongs();
    Form1->playSong(4);
    const AudioHandle playing = songStream;

    // Five songs fill rows 0 to 4, so 5 is the first row past the end. By the time the error is
    // raised the running song has already been stopped.
    guarded(Form1, [] { Form1->playSong(5); });
    QCOMPARE(w.boxes.errors(), QStringList{QStringLiteral("List index out of bounds (5)")});
    QCOMPARE(BASS_ChannelIsActive(playing), BASS_ACTIVE_STOPPED);
    // No stream is loaded any more: its state reads stopped and operations do nothing.
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_STOPPED);
    QVERIFY(!BASS_ChannelPlay(songStream, false));
    // Index errors are listed under errors(), so an empty messages() shows that no failed-open box
    // was added.
    QVERIFY(w.boxes.messages().isEmpty());
}

void TestSongStart::showTotalTime()
{
    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("a"), QStringLiteral("b")},
                          {fixture("cbr44s.mp3"), QStringLiteral("/nonexistent/b.mp3")});
    // No song is started in this test: the read-out works from the row's file alone.
    Form1->showTotalTime(0);
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:03"));
    Form1->showTotalTime(1);
    // A file that cannot be measured gives dashes and no error, in contrast to a row that does not
    // exist.
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("--:--"));

    // A missing row raises the list index error and the read-out keeps its text.
    guarded(Form1, [] { Form1->showTotalTime(2); });
    QCOMPARE(w.boxes.errors(), QStringList{QStringLiteral("List index out of bounds (2)")});
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("--:--"));
}

void TestSongStart::songSecondsRoundsHalvesToEven_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("seconds");
    // This row and the next are needed together. Rounding halves up would give 3 here, and cutting
    // off the fraction would give 3 for the next one.
    QTest::newRow("2.5 s down to even 2") << fixture("len2_5.mp3") << 2;
    QTest::newRow("3.5 s up to even 4") << fixture("len3_5.mp3") << 4;
    QTest::newRow("3 s") << fixture("cbr44s.mp3") << 3;
    QTest::newRow("22.05 kHz mono, 2 s") << fixture("mono22.mp3") << 2;
    // A varying bitrate without a length tag: an estimate from the first frame's bitrate could
    // miss the 180 seconds.
    QTest::newRow("3 min VBR, no tag") << fixture("vbr_notag_3min.mp3") << 180;
    QTest::newRow("missing") << QStringLiteral("/nonexistent/x.mp3") << -1;
    QTest::newRow("not MP3") << fixture("text.mp3") << -1;
}

void TestSongStart::songSecondsRoundsHalvesToEven()
{
    QFETCH(QString, path);
    QFETCH(int, seconds);
    Windows4 w; // the probes need the audio output
    const int measured = songSeconds(path);
    // The -1 in the table only marks a failure; any negative result is accepted.
    if (seconds < 0)
        QVERIFY2(measured < 0, qPrintable(QString::number(measured)));
    else
        QCOMPARE(measured, seconds);
}

void TestSongStart::formatTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << QStringLiteral("0:00");
    QTest::newRow("59") << 59 << QStringLiteral("0:59");
    QTest::newRow("60") << 60 << QStringLiteral("1:00");
    QTest::newRow("185") << 185 << QStringLiteral("3:05");
    // 62 * 60 + 5 is 3725: the minutes go past 59 without turning into hours.
    QTest::newRow("3725: minutes not widened or wrapped") << 3725 << QStringLiteral("62:05");
    QTest::newRow("-1 unknown") << -1 << QStringLiteral("--:--");
    // Plain division would make -1 minute and -15 seconds of this, so the sign has to be tested
    // first.
    QTest::newRow("-75 unknown") << -75 << QStringLiteral("--:--");
}

void TestSongStart::formatTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    // The test method has the same name and hides the free function, hence the leading colons.
    QCOMPARE(::formatTime(seconds), text);
}

void TestSongStart::songLongerThanTheBarsRange()
{
    // 470 000 silent MPEG-1 Layer III frames (32 kbit/s, 44.1 kHz stereo, 104 bytes each):
    // 3.4 hours, 2 165 760 000 bytes decoded, past the bar's int range.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("long.mp3"));
    {
        // 144 * 32000 / 44100 is 104.49, so a frame without padding has 104 bytes. Everything not
        // set below stays zero, which decodes as silence.
        QByteArray frame(104, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x10);
        // 10000 frames a block, written 47 times, make the 470 000 frames, about 49 MB on disk,
        // with only one block held in memory.
        const QByteArray block = frame.repeated(10000);
        // The inner scope closes the file, and so flushes it, before the player opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 47; ++i)
            QCOMPARE(file.write(block), qint64(block.size()));
    }

    // Declared after the folder and so destroyed before it, while the song's file still exists.
    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("Long")}, {path});
    Form1->playSong(0);
    QVERIFY(w.boxes.shown.isEmpty());
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    const std::uint64_t length = BASS_ChannelGetLength(songStream, BASS_POS_BYTE);
    // The bar ends at length - 1, so a length of INT_MAX + 1 would still fit at one byte per unit;
    // the test needs more than that.
    QVERIFY(length > std::uint64_t(INT_MAX) + 1);

    // Units of whole sample frames, the smallest such that the last position fits.
    const qint64 unit = Form1->trackBarBytesPerUnit;
    QVERIFY(unit > 1);
    QCOMPARE(unit % 4, qint64(0));
    // The next smaller unit must overflow the bar. A unit of 4 has no smaller whole frame, and
    // testing it first also avoids a division by zero. With 2 165 760 000 bytes the unit is 4 and
    // the maximum 541 439 999.
    QVERIFY(unit == 4 || (length - 1) / std::uint64_t(unit - 4) > std::uint64_t(INT_MAX));
    QCOMPARE(std::uint64_t(Form1->scbTrackBar->maximum()), (length - 1) / std::uint64_t(unit));

    // The bar follows the song near its end...
    const std::uint64_t late = std::uint64_t(3) * 3600 * 44100 * 4;
    QVERIFY(BASS_ChannelSetPosition(songStream, late, BASS_POS_BYTE));
    // The timer's handler is called directly, so the bar is brought up to date without waiting for
    // a tick.
    Form1->tTrackTimerTimer();
    const int atLate = Form1->scbTrackBar->value();
    QVERIFY(atLate >= int(late / std::uint64_t(unit)));
    // The song plays on between the seek and the reading, so up to one second, 176 400 bytes, is
    // allowed on top.
    QVERIFY(atLate < int((late + 44100 * 4) / std::uint64_t(unit)));

    // ...and seeking through it lands where the thumb was left.
    Form1->scbTrackBar->setValue(Form1->scbTrackBar->maximum() / 2);
    // The value is set first and the handler then called with the end event, as at the end of a
    // user's drag; the seek is expected from this call.
    Form1->scbTrackBarScroll(ScrollBar::EndScroll, Form1->scbTrackBar->value());
    // Widened before multiplying, because a bar position times the unit can pass the int range.
    const std::uint64_t middle = std::uint64_t(Form1->scbTrackBar->maximum() / 2) * std::uint64_t(unit);
    const std::uint64_t now = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    QVERIFY(now >= middle && now < middle + 44100 * 4);
    QVERIFY(w.boxes.shown.isEmpty());
}

QTEST_MAIN(TestSongStart)
#include "tst_songstart.moc"
