// The position, volume and delay bars on the real window: the position follows the song,
// the user's action seeks once when it ends, the read-outs trail by one scroll event, and the
// volume reaches the samples.

#include "DevicePeak.h"
#include "Windows4.h"
#include "ScrollBar.h"
#include "audio.h"
#include "audio_testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedPointer>
#include <QStyleOptionSlider>
#include <QTest>

#include <cstdlib>

namespace {

// One frame is 4 bytes, so 44100 frames make the 176400. The tests use it both ways: seconds to a
// stream position, and a position back to the seconds shown.
constexpr std::uint64_t kBytesPerSecond = 176400; // 44.1 kHz, 16-bit stereo

std::uint64_t position() { return BASS_ChannelGetPosition(songStream, BASS_POS_BYTE); }

// Rounds a byte count down to a whole 4-byte frame, where a seek is expected to land: 22003 gives
// 22000, and 22008 stays as it is.
std::uint64_t frameFloor(std::uint64_t bytes) { return bytes - bytes % 4; }

// The style option is filled by hand from the bar's present state, because Qt keeps a widget's own
// way of filling it protected. The slider and the track on both sides of it move with the value,
// so ask for the point after the last change of value and before the press.
QPoint centreOf(ScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar).center();
}

// sendEvent delivers at once, so a test can check the outcome on the next line. `held` is the
// button state after the event: the left button for a press or a move, none for a release.
void mouse(ScrollBar *bar, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, bar->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
}

// With autoRepeat set, the press stands for a key still held down, not for a second stroke.
void key(ScrollBar *bar, QEvent::Type type, int k, bool autoRepeat = false)
{
    QKeyEvent e(type, k, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(bar, &e);
}

} // namespace

// The tests send mouse and key events straight to the bars of a real window and call the timer's
// tick by hand, so they choose when a bar follows the song. Most position tests begin with
// pausedAt(): a paused song cannot move by itself, so any change of position comes from a seek.
class TestBars : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_w.reset(); }

    void elapsedReadout_data();
    void elapsedReadout();
    void dragThenReleaseSeeksOnceToTheThumb();
    void clickSeeksWhenReleased_data();
    void clickSeeksWhenReleased();
    void keySeeksWhenReleased();
    void noSongShowsNoTime();
    void volumeReadoutTrailsAndReachesTheSamples();
    void delayReadoutTrailsOneEvent();

private:
    // Starts `file` and pauses it at `at` bytes, with the bar following it.
    void pausedAt(const QString &file, std::uint64_t at);
    // One window per test: init() makes it and cleanup() destroys it. The tests reach its controls
    // through the global Form1, so they use that only between the two.
    QScopedPointer<Windows4> m_w;
};

// The window must be on screen before a test asks centreOf() for a point, since the bar's size
// comes from the layout.
void TestBars::init()
{
    m_w.reset(new Windows4);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

// The order matters: the song is paused before the position is set, or it could play on before the
// comparison. `at` has to be a multiple of 4, as the position must read back exactly. The closing
// tick brings the bar and the read-out to the new place.
void TestBars::pausedAt(const QString &file, std::uint64_t at)
{
    Windows4::setPlaylist({file}, {Windows4::fixture(file)});
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    Form1->btnPauseClick();
    QVERIFY(BASS_ChannelSetPosition(songStream, at, BASS_POS_BYTE));
    QCOMPARE(position(), at);
    Form1->tTrackTimerTimer();
}

// The first two rows are exact ties: 2.5 s is 441000 bytes and 3.5 s is 617400, and both divide
// back without a remainder. Rounding halves always up would show 0:03 for the first.
void TestBars::elapsedReadout_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.5 s, half down to even") << 2.5 << "0:02";
    QTest::newRow("3.5 s, half up to even") << 3.5 << "0:04";
    QTest::newRow("65 s") << 65.0 << "1:05";
    QTest::newRow("0.4 s") << 0.4 << "0:00";
}

void TestBars::elapsedReadout()
{
    QFETCH(double, seconds);
    const std::uint64_t at = frameFloor(std::uint64_t(seconds * kBytesPerSecond));
    pausedAt(QStringLiteral("vbr_notag_3min.mp3"), at);
    // The bar counts single bytes here, so its value is the stream position itself; 65 s gives
    // 11466000, well inside an int.
    QCOMPARE(Form1->scbTrackBar->value(), int(at));
    QTEST(Form1->pntimego->text(), "text");

    // Paused: the next ticks move nothing.
    Form1->tTrackTimerTimer();
    QCOMPARE(Form1->scbTrackBar->value(), int(at));
}

// Starts at 88200 bytes, half a second, which reads 0:00 under the half-to-even rule. The thumb is
// then dragged past 176400, a full second, so a read-out that followed the thumb instead of the
// song would visibly change.
void TestBars::dragThenReleaseSeeksOnceToTheThumb()
{
    const std::uint64_t start = kBytesPerSecond / 2;
    pausedAt(QStringLiteral("cbr44s.mp3"), start);
    ScrollBar *bar = Form1->scbTrackBar;
    QCOMPARE(bar->value(), int(start));
    const QString before = Form1->pntimego->text();

    // Taken once, after the bar has moved to the start position; the later points are offsets from
    // it, as in a real drag.
    const QPoint grab = centreOf(bar, QStyle::SC_ScrollBarSlider);
    mouse(bar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, grab + QPoint(30, 0), Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, grab + QPoint(60, 0), Qt::LeftButton);
    const int thumb = bar->value();
    QVERIFY(thumb > int(start + kBytesPerSecond / 2));

    // Held: the timer leaves the thumb alone, the song has not moved, and the read-out keeps
    // showing where the song is.
    Form1->tTrackTimerTimer();
    QCOMPARE(bar->value(), thumb);
    QCOMPARE(position(), start);
    QVERIFY(seeking);
    QCOMPARE(Form1->pntimego->text(), before);

    mouse(bar, QEvent::MouseButtonRelease, grab + QPoint(60, 0), Qt::NoButton);
    QVERIFY(!seeking);
    // The thumb can stop on any byte, but the song lands on the frame at or below it. The expected
    // read-out below is therefore worked out from the floored value too.
    QCOMPARE(position(), frameFloor(thumb));
    Form1->tTrackTimerTimer();
    QCOMPARE(Form1->pntimego->text(), formatTime(wholeSeconds(double(frameFloor(thumb)) / kBytesPerSecond)));
}

// 22003 is 3 bytes past a frame, so the bar and the song differ where a step ends between frames:
// 22003 - 5 = 21998 seeks to 21996, and 22003 - 1 = 22002 seeks to 22000. With 4 bytes a unit,
// 22008 units make 88032 bytes, already a whole frame.
void TestBars::clickSeeksWhenReleased_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<int>("bar");     // the bar afterwards
    QTest::addColumn<qint64>("song"); // the stream's position afterwards
    const int from = 22003;           // bar units; the song stands elsewhere until the seek
    QTest::newRow("right arrow: +5") << int(QStyle::SC_ScrollBarAddLine) << qint64(1) << from + 5 << qint64(22008);
    QTest::newRow("left arrow: -5") << int(QStyle::SC_ScrollBarSubLine) << qint64(1) << from - 5 << qint64(21996);
    QTest::newRow("track right: +1") << int(QStyle::SC_ScrollBarAddPage) << qint64(1) << from + 1 << qint64(22004);
    QTest::newRow("track left: -1") << int(QStyle::SC_ScrollBarSubPage) << qint64(1) << from - 1 << qint64(22000);
    // A song too long for the bar's int range counts several bytes per unit.
    QTest::newRow("right arrow, 4 bytes a unit") << int(QStyle::SC_ScrollBarAddLine) << qint64(4) << from + 5
                                                 << qint64(4 * (from + 5));
}

void TestBars::clickSeeksWhenReleased()
{
    QFETCH(int, part);
    QFETCH(qint64, unit);
    QFETCH(qint64, song);
    const std::uint64_t start = 8000;
    pausedAt(QStringLiteral("cbr44s.mp3"), start);
    Form1->trackBarBytesPerUnit = unit;
    Form1->tTrackTimerTimer();
    // 8000 bytes show as 8000 with one byte a unit and as 2000 with four.
    QCOMPARE(Form1->scbTrackBar->value(), int(start / unit));
    Form1->scbTrackBar->setValue(22003); // programmatic: no seek
    QCOMPARE(position(), start);

    ScrollBar *bar = Form1->scbTrackBar;
    // Found after setValue(), which moved the thumb and with it the track areas to click.
    const QPoint at = centreOf(bar, QStyle::SubControl(part));
    mouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
    QTEST(bar->value(), "bar");
    QCOMPARE(position(), start);
    // No event loop runs between press and release, so a repeat timer cannot add a second step;
    // the bar must show the same value before and after.
    mouse(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
    QTEST(bar->value(), "bar");
    QCOMPARE(position(), std::uint64_t(song));
    QVERIFY(!seeking);
}

// Two steps of 5 from one held key take the bar from 8000 to 8010, while the song waits for the
// release and then seeks once, to frame 8008. End works the same way with the bar's maximum.
void TestBars::keySeeksWhenReleased()
{
    pausedAt(QStringLiteral("cbr44s.mp3"), 8000);
    ScrollBar *bar = Form1->scbTrackBar;
    bar->setFocus();
    key(bar, QEvent::KeyPress, Qt::Key_Right);
    key(bar, QEvent::KeyPress, Qt::Key_Right, true);
    QCOMPARE(bar->value(), 8010);
    QCOMPARE(position(), std::uint64_t(8000));
    key(bar, QEvent::KeyRelease, Qt::Key_Right);
    QCOMPARE(position(), std::uint64_t(8008));

    key(bar, QEvent::KeyPress, Qt::Key_End);
    key(bar, QEvent::KeyRelease, Qt::Key_End);
    QCOMPARE(position(), frameFloor(std::uint64_t(bar->maximum())));
}

void TestBars::noSongShowsNoTime()
{
    ScrollBar *bar = Form1->scbTrackBar;
    const QPoint at = centreOf(bar, QStyle::SC_ScrollBarAddLine);
    mouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
    // The arrow still moves the bar from 0 to 5 without a song. The read-out shows what
    // formatTime() gives for a negative time.
    QCOMPARE(bar->value(), 5);
    QCOMPARE(Form1->pntimego->text(), formatTime(-1));
    Form1->tTrackTimerTimer();
    QCOMPARE(bar->value(), 0); // no stream: the bar goes back to its start
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestBars::volumeReadoutTrailsAndReachesTheSamples()
{
    ScrollBar *bar = Form1->sbcVolume;
    QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
    // The peak at volume 100 is the measure for the later ones, so the test does not depend on the
    // fixture's exact level.
    const int full = peakAtDevice(QStringLiteral("cbr44s.mp3"));
    QVERIFY(full > 10000); // the fixture's tone is at half scale

    bar->setFocus();
    key(bar, QEvent::KeyPress, Qt::Key_Home);
    QCOMPARE(Form1->vol->text(), QStringLiteral("100")); // one event behind the thumb
    key(bar, QEvent::KeyRelease, Qt::Key_Home);
    QCOMPARE(Form1->vol->text(), QStringLiteral("0"));
    QCOMPARE(peakAtDevice(QStringLiteral("cbr44s.mp3")), 0);

    // setValue() alone counts as no user action, so the handler is called by hand with the closing
    // scroll event.
    bar->setValue(50);
    Form1->sbcVolumeScroll(ScrollBar::EndScroll, 50);
    QCOMPARE(Form1->vol->text(), QStringLiteral("50"));
    // One step of tolerance covers the integer division of `full` and the rounding of scaled
    // samples.
    QVERIFY(qAbs(peakAtDevice(QStringLiteral("cbr44s.mp3")) - full / 2) <= 1);

    key(bar, QEvent::KeyPress, Qt::Key_End);
    key(bar, QEvent::KeyRelease, Qt::Key_End);
    QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
    // Exactly the first peak again: going through 0 and 50 leaves no lasting loss.
    QCOMPARE(peakAtDevice(QStringLiteral("cbr44s.mp3")), full);
}

// Each event shows the value from before it: the press moves the bar to 1 and shows 0, the repeat
// moves it to 2 and shows 1. The release moves nothing, so the read-out catches up at 2.
void TestBars::delayReadoutTrailsOneEvent()
{
    ScrollBar *bar = Form1->sbdelay;
    QCOMPARE(Form1->display_delay->text(), QStringLiteral("0"));
    bar->setFocus();
    key(bar, QEvent::KeyPress, Qt::Key_Right);
    QCOMPARE(Form1->display_delay->text(), QStringLiteral("0"));
    key(bar, QEvent::KeyPress, Qt::Key_Right, true);
    QCOMPARE(Form1->display_delay->text(), QStringLiteral("1"));
    key(bar, QEvent::KeyRelease, Qt::Key_Right);
    QCOMPARE(Form1->display_delay->text(), QStringLiteral("2"));
    QCOMPARE(bar->value(), 2);
}

QTEST_MAIN(TestBars)
#include "tst_bars.moc"
