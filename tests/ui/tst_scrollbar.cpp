// The scroll bar's event model: user actions give scroll events while the stored position is
// still the old one, then exactly one end-of-scroll when the button or key is released; the
// program's own settings give change events only.

#include "ScrollBar.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// One recorded scroll event. Comparing position with stored shows the order of things: a click on
// the right arrow from 50 gives position 55 while stored is still 50.
struct Scroll {
    int code;
    int position; // the position passed with the event
    int stored;   // the bar's stored position while the handler runs
};

} // namespace

// Each test gets a new bar from init(), sends it made-up input events and reads back two logs, one
// filled by scrolled and one by changed. sendEvent() returns after the bar has handled the event,
// so the logs can be checked on the next line; waits are used where the bar has to act later by
// itself.
class TestScrollBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void programmaticSetFiresChangeOnly_data();
    void programmaticSetFiresChangeOnly();
    void clickOnArrowOrTrack_data();
    void clickOnArrowOrTrack();
    void holdingAnArrowRepeatsThenEndsOnce();
    void dragThenRelease();
    void dragCutShortByABox();
    void keyPressAndRelease_data();
    void keyPressAndRelease();
    void heldKeyRepeatsThenEndsOnce();
    void repeatPairsWithoutTheFlag_data();
    void repeatPairsWithoutTheFlag();
    void heldBackReleaseEndsOnFocusLoss();
    void wheelIsOneWholeAction();

private:
    QPoint centreOf(QStyle::SubControl part) const;
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held);
    void key(QEvent::Type type, int key, bool autoRepeat = false);
    // A key event as X delivers it: with a timestamp and never flagged as a repeat.
    void timedKey(QEvent::Type type, int key, quint64 timestamp);
    QList<int> codes() const;

    // Made in init() and deleted in cleanup() for each test and data row, so a test that gives it
    // a parent must take it back before that parent is destroyed.
    ScrollBar *m_bar = nullptr;
    QList<Scroll> m_scrolls;
    QList<int> m_changes; // stored position at each change event
};

// Qt Test runs this before each test function and each data row, so every case starts at position
// 50 in 0..100, with the focus and with empty logs.
void TestScrollBar::init()
{
    // The position bar's settings: small step 5, large step 1.
    m_bar = new ScrollBar;
    m_bar->setOrientation(Qt::Horizontal);
    m_bar->setFocusPolicy(Qt::StrongFocus);
    m_bar->setRange(0, 100);
    m_bar->setSingleStep(5);
    m_bar->setPageStep(1);
    m_bar->setValue(50);
    m_bar->resize(212, 16);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    m_bar->setFocus();
    m_scrolls.clear();
    m_changes.clear();
    // Connected after the set-up so that setting the range and the value 50 is not recorded.
    // value() is read inside the handler, which is what catches the old position.
    connect(m_bar, &ScrollBar::scrolled, this,
            [this](int code, int position) { m_scrolls.append({code, position, m_bar->value()}); });
    connect(m_bar, &ScrollBar::changed, this, [this] { m_changes.append(m_bar->value()); });
}

void TestScrollBar::cleanup()
{
    delete m_bar;
    m_bar = nullptr;
}

// Asks the style where a part of the bar lies, so the tests hold no pixel positions for arrows or
// thumb. The point is in the bar's own coordinates, as mouse() expects.
QPoint TestScrollBar::centreOf(QStyle::SubControl part) const
{
    // Filled by hand because the bar's initStyleOption() is protected. The fields must match the
    // bar's present state: the thumb's rectangle, and the track on either side of it, follow from
    // the range, the page step and the slider position.
    QStyleOptionSlider opt;
    opt.initFrom(m_bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = m_bar->orientation();
    opt.minimum = m_bar->minimum();
    opt.maximum = m_bar->maximum();
    opt.sliderPosition = m_bar->sliderPosition();
    opt.sliderValue = m_bar->value();
    opt.singleStep = m_bar->singleStep();
    opt.pageStep = m_bar->pageStep();
    opt.upsideDown = m_bar->invertedAppearance();
    return m_bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, m_bar).center();
}

// held is the button state after the event: the left button for a press or a move, none for the
// release.
void TestScrollBar::mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, m_bar->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(m_bar, &e);
}

// No timestamp is set here. A plain release sent this way is expected to end the action at once,
// while one sent by timedKey() may be held back.
void TestScrollBar::key(QEvent::Type type, int k, bool autoRepeat)
{
    QKeyEvent e(type, k, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(m_bar, &e);
}

// The timestamp, in milliseconds, is chosen apart from the real moment of delivery, so a test can
// tell a pair that merely arrives late from a key really pressed again.
void TestScrollBar::timedKey(QEvent::Type type, int k, quint64 timestamp)
{
    QKeyEvent e(type, k, Qt::NoModifier, QString(), false);
    e.setTimestamp(timestamp);
    QApplication::sendEvent(m_bar, &e);
}

QList<int> TestScrollBar::codes() const
{
    QList<int> out;
    for (const Scroll &s : m_scrolls)
        out.append(s.code);
    return out;
}

void TestScrollBar::programmaticSetFiresChangeOnly_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("changes");
    QTest::newRow("inside the range") << 100 << 70 << 70 << 1;
    QTest::newRow("same position") << 100 << 50 << 50 << 0;
    QTest::newRow("above the range clamps") << 100 << 150 << 100 << 1;
    QTest::newRow("below the range clamps") << 100 << -1 << 0 << 1;
    // setRange() already pulls 50 down to 30 and fires the one change; setValue(50) is then
    // clamped to 30, where the bar already stands, and fires nothing.
    QTest::newRow("range shrinks under the position") << 30 << 50 << 30 << 1;
}

void TestScrollBar::programmaticSetFiresChangeOnly()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, expected);
    QFETCH(int, changes);
    m_bar->setRange(0, maximum);
    m_bar->setValue(value);
    QCOMPARE(m_bar->value(), expected);
    QCOMPARE(m_changes.size(), changes);
    QVERIFY(m_scrolls.isEmpty());
}

// From 50 the arrows move by the small step, to 55 or 45, and the track by the large step, to 51
// or 49. The large step is the smaller number here, so mixing up the two steps fails the rows.
void TestScrollBar::clickOnArrowOrTrack_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expected");
    QTest::newRow("right arrow: small step") << int(QStyle::SC_ScrollBarAddLine) << 1 << 55;
    QTest::newRow("left arrow: small step") << int(QStyle::SC_ScrollBarSubLine) << 0 << 45;
    QTest::newRow("track right of the thumb: large step") << int(QStyle::SC_ScrollBarAddPage) << 3 << 51;
    QTest::newRow("track left of the thumb: large step") << int(QStyle::SC_ScrollBarSubPage) << 2 << 49;
}

void TestScrollBar::clickOnArrowOrTrack()
{
    QFETCH(int, part);
    QFETCH(int, code);
    QFETCH(int, expected);
    const QPoint at = centreOf(QStyle::SubControl(part));
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    QCOMPARE(m_scrolls.size(), 1);
    QCOMPARE(m_scrolls[0].code, code);
    QCOMPARE(m_scrolls[0].position, expected);
    QCOMPARE(m_scrolls[0].stored, 50); // the handler still sees the old position
    // The change event already sees the new position, so the order is scroll event, position
    // stored, change event.
    QCOMPARE(m_changes, QList<int>{expected});

    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    QCOMPARE(codes(), (QList<int>{code, ScrollBar::EndScroll}));
    QCOMPARE(m_scrolls.last().stored, expected);
    // The end event moves nothing and so must not add a second change.
    QCOMPARE(m_changes.size(), 1);
}

void TestScrollBar::holdingAnArrowRepeatsThenEndsOnce()
{
    const QPoint at = centreOf(QStyle::SC_ScrollBarAddLine);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The first event comes from the press itself; the other two can only come from the bar's own
    // repeat while the button stays down.
    QTRY_VERIFY_WITH_TIMEOUT(m_scrolls.size() >= 3, 2000);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Everything but the end event is a step. The count is taken before the wait below, so a
    // repeat that goes on after the release makes the next comparison fail.
    const int lines = int(m_scrolls.size()) - 1;
    QTest::qWait(120); // the repeat has stopped: nothing follows the end
    QCOMPARE(m_scrolls.size(), lines + 1);
    QCOMPARE(codes().count(ScrollBar::EndScroll), 1);
    QCOMPARE(m_scrolls.last().code, int(ScrollBar::EndScroll));
    // Three steps give 65. On a slow machine more than ten may pass, and then the position stays
    // at 100.
    QCOMPARE(m_bar->value(), qMin(100, 50 + 5 * lines));
}

void TestScrollBar::dragThenRelease()
{
    const QPoint grab = centreOf(QStyle::SC_ScrollBarSlider);
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    mouse(QEvent::MouseMove, grab + QPoint(20, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, grab + QPoint(45, 0), Qt::LeftButton);
    // Read before the release, so that the checks below prove the release leaves the thumb where
    // the drag put it.
    const int thumb = m_bar->sliderPosition();
    QVERIFY(thumb > 55);
    mouse(QEvent::MouseButtonRelease, grab + QPoint(45, 0), Qt::NoButton);

    // Tracking events while held, then the thumb's place and one end when let go.
    const QList<int> c = codes();
    QCOMPARE(c.count(ScrollBar::EndScroll), 1);
    QCOMPARE(c.last(), int(ScrollBar::EndScroll));
    QCOMPARE(c.at(c.size() - 2), int(ScrollBar::ThumbPosition));
    for (int i = 0; i < c.size() - 2; ++i)
        QCOMPARE(c.at(i), int(ScrollBar::ThumbTrack));
    QCOMPARE(m_scrolls.last().stored, thumb);
    QCOMPARE(m_bar->value(), thumb);
    // Each move is one scroll event then at most one change: no change fires twice.
    QCOMPARE(m_changes.size(), 2);
}

void TestScrollBar::dragCutShortByABox()
{
    // As in the program, the bar is a child of the window that the box blocks.
    QWidget window;
    window.resize(260, 60);
    m_bar->setParent(&window);
    m_bar->move(20, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Locals are destroyed in reverse order, so this takes the bar out of the window before the
    // window goes. Otherwise the window would delete its child and cleanup() would delete it
    // again.
    const auto giveBack = qScopeGuard([this] { m_bar->setParent(nullptr); });

    const QPoint grab = centreOf(QStyle::SC_ScrollBarSlider);
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    mouse(QEvent::MouseMove, grab + QPoint(30, 0), Qt::LeftButton);
    const int thumb = m_bar->sliderPosition();
    QVERIFY(thumb > 55);

    // The release goes to the box; the action ends when the box blocks the bar's window.
    QDialog box(&window);
    // show() on a modal dialog blocks the parent window but returns at once, unlike exec(), so the
    // test can go on and look at the bar.
    box.setModal(true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QList<int> c = codes();
    QCOMPARE(c.count(ScrollBar::EndScroll), 1);
    QCOMPARE(c.last(), int(ScrollBar::EndScroll));
    QCOMPARE(c.at(c.size() - 2), int(ScrollBar::ThumbPosition));
    QCOMPARE(m_bar->value(), thumb);
    QVERIFY(!m_bar->isSliderDown());
    box.hide();

    // A release arriving late ends nothing twice; the next press starts a new action.
    mouse(QEvent::MouseButtonRelease, grab + QPoint(30, 0), Qt::NoButton);
    QCOMPARE(codes().count(ScrollBar::EndScroll), 1);
    mouse(QEvent::MouseButtonPress, centreOf(QStyle::SC_ScrollBarSubLine), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centreOf(QStyle::SC_ScrollBarSubLine), Qt::NoButton);
    c = codes();
    QCOMPARE(c.count(ScrollBar::EndScroll), 2);
    // One small step left of where the cut-off drag ended. The thumb was beyond 55, so the lower
    // limit cannot hide a missing step.
    QCOMPARE(m_bar->value(), thumb - 5);
}

// Up and PageUp raise the position although the bar is horizontal: Up acts like Right, and PageUp
// goes from 50 to 51.
void TestScrollBar::keyPressAndRelease_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expected");
    QTest::newRow("Right") << int(Qt::Key_Right) << 1 << 55;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 45;
    QTest::newRow("Up") << int(Qt::Key_Up) << 1 << 55;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 45;
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 3 << 51;
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 2 << 49;
    QTest::newRow("Home") << int(Qt::Key_Home) << 6 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 7 << 100;
}

void TestScrollBar::keyPressAndRelease()
{
    QFETCH(int, key);
    QFETCH(int, code);
    QFETCH(int, expected);
    // The fetched column named key hides the method of that name, hence this->.
    this->key(QEvent::KeyPress, key);
    QCOMPARE(codes(), QList<int>{code});
    QCOMPARE(m_scrolls[0].position, expected);
    QCOMPARE(m_scrolls[0].stored, 50);
    QCOMPARE(m_bar->value(), expected);
    this->key(QEvent::KeyRelease, key);
    QCOMPARE(codes(), (QList<int>{code, ScrollBar::EndScroll}));
    QCOMPARE(m_scrolls.last().stored, expected);

    // A key that does not scroll ends nothing.
    this->key(QEvent::KeyPress, Qt::Key_A);
    this->key(QEvent::KeyRelease, Qt::Key_A);
    QCOMPARE(m_scrolls.size(), 2);
}

// Releases flagged as repeats must not end the action. The three presses give 50 + 3 * 5 = 65, and
// the one unflagged release gives the end.
void TestScrollBar::heldKeyRepeatsThenEndsOnce()
{
    key(QEvent::KeyPress, Qt::Key_Right);
    key(QEvent::KeyRelease, Qt::Key_Right, true);
    key(QEvent::KeyPress, Qt::Key_Right, true);
    key(QEvent::KeyRelease, Qt::Key_Right, true);
    key(QEvent::KeyPress, Qt::Key_Right, true);
    QCOMPARE(codes(), (QList<int>{1, 1, 1}));
    key(QEvent::KeyRelease, Qt::Key_Right);
    QCOMPARE(codes(), (QList<int>{1, 1, 1, ScrollBar::EndScroll}));
    QCOMPARE(m_bar->value(), 65);
}

// Timestamps decide, not arrival. A press stamped like the release before it continues the hold
// even when it arrives 25 ms later. One stamped 30 ms after it is a new press, so the three
// releases in the loop and the last one give four ends.
void TestScrollBar::repeatPairsWithoutTheFlag_data()
{
    QTest::addColumn<int>("pressLateMs");   // how long after its release each press arrives
    QTest::addColumn<int>("pressStampGap"); // the press's timestamp minus its release's
    QTest::addColumn<int>("ends");
    QTest::newRow("repeat pairs arrive together") << 0 << 0 << 1;
    QTest::newRow("the press of each pair arrives late") << 25 << 0 << 1;
    QTest::newRow("released and pressed again, quickly") << 0 << 30 << 4;
}

void TestScrollBar::repeatPairsWithoutTheFlag()
{
    QFETCH(int, pressLateMs);
    QFETCH(int, pressStampGap);
    QFETCH(int, ends);
    quint64 t = 100000;
    timedKey(QEvent::KeyPress, Qt::Key_Right, t);
    for (int i = 0; i < 3; ++i) {
        // A gap of 30 stays below this 33, so timestamps keep rising: release 100033, press
        // 100063, next release 100066.
        t += 33;
        timedKey(QEvent::KeyRelease, Qt::Key_Right, t);
        if (pressLateMs)
            QTest::qWait(pressLateMs);
        timedKey(QEvent::KeyPress, Qt::Key_Right, t + quint64(pressStampGap));
    }
    // The last release is still to come, so one end fewer than the row's total is due: 0 for a
    // held key, 3 for separate presses.
    QCOMPARE(codes().count(ScrollBar::EndScroll), ends - 1);
    QCOMPARE(m_bar->value(), 70); // four steps of 5
    QTest::qWait(150);
    QCOMPARE(codes().count(ScrollBar::EndScroll), ends - 1); // still held: no end meanwhile

    timedKey(QEvent::KeyRelease, Qt::Key_Right, t + 500);
    // The end of a timestamped release may come late, because the bar first has to see whether a
    // matching press follows; hence the retry.
    QTRY_COMPARE(codes().count(ScrollBar::EndScroll), ends);
    QCOMPARE(codes().last(), int(ScrollBar::EndScroll));
    QCOMPARE(m_scrolls.last().stored, 70);
    QTest::qWait(150);
    QCOMPARE(codes().count(ScrollBar::EndScroll), ends);
}

// The release is held back, so no end is seen yet. Losing the focus must give the end at once, and
// the wait shows that the held-back one does not fire as well.
void TestScrollBar::heldBackReleaseEndsOnFocusLoss()
{
    timedKey(QEvent::KeyPress, Qt::Key_Left, 5000);
    timedKey(QEvent::KeyRelease, Qt::Key_Left, 5040);
    QCOMPARE(codes().count(ScrollBar::EndScroll), 0);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(m_bar, &out);
    QCOMPARE(codes(), (QList<int>{0, ScrollBar::EndScroll}));
    QTest::qWait(150);
    QCOMPARE(codes().count(ScrollBar::EndScroll), 1);
}

void TestScrollBar::wheelIsOneWholeAction()
{
    const QPoint at = centreOf(QStyle::SC_ScrollBarSlider);
    // An angle delta of 120 is one notch on a common mouse wheel. How far a notch moves the bar is
    // left open; the test asks that it moves and that the end comes without any release.
    QWheelEvent e(at, m_bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_bar, &e);
    QVERIFY(m_bar->value() != 50);
    const QList<int> c = codes();
    QCOMPARE(c.count(ScrollBar::EndScroll), 1);
    QCOMPARE(c.last(), int(ScrollBar::EndScroll));
    QCOMPARE(m_scrolls.first().stored, 50);
    QCOMPARE(m_scrolls.last().stored, m_bar->value());
}

QTEST_MAIN(TestScrollBar)
#include "tst_scrollbar.moc"
