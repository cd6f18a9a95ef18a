// What assistive technology finds in the windows: every control named and of its kind, the
// read-outs named by their captions with their value as text, the position bar read as time,
// values set from outside acting as the user's own move of the bar, a press as a click and a row
// selected from outside as a click on it; and no such call waits for a box it opens.

#include "Accessing.h"
#include "DevicePeak.h"
#include "ScrollBar.h"
#include "Windows4.h"
#include "audio.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedPointer>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <functional>

// Lets a role be a column of test data and be read back with QFETCH.
Q_DECLARE_METATYPE(QAccessible::Role)

using namespace accessing;

namespace {

using Widget = std::function<QObject *()>;

} // namespace

// Lets a Widget be a column of test data. It is a function rather than a pointer because the data
// rows are made before init() creates the windows, and the windows are new for each row: called in
// the test body, it finds the current one.
Q_DECLARE_METATYPE(Widget)

class TestAccessible : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        Form1->show();
        // Positions on the screen and clicks sent to the widgets count on a window that is really
        // showing, so a test starts only once the main window is exposed. A failure here makes Qt
        // Test skip the test body.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    // Has to empty m_w after each row. The next init() builds its Windows4 before reset() would
    // delete an old one, and that old destructor works through the same globals, so it would
    // destroy the new windows.
    void cleanup() { m_w.reset(); }

    // One row for each control, with the name and role a screen reader should get. A bar and its
    // read-out may share a name, as both of the "Volume" rows do; the role then tells them apart.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<Widget>("widget");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        // Keeps the values in the order of the three columns and turns the name's literal into the
        // QString its column needs, since Qt Test requires the exact column type.
        const auto add = [](const char *row, Widget w, const QString &name, QAccessible::Role role) {
            QTest::newRow(row) << w << name << role;
        };
        add("play", []() -> QObject * { return Form1->btnPlay; }, "Play", QAccessible::Button);
        add("pause", []() -> QObject * { return Form1->btnPause; }, "Pause", QAccessible::Button);
        add("stop", []() -> QObject * { return Form1->btnStop; }, "Stop", QAccessible::Button);
        add("previous", []() -> QObject * { return Form1->btnPrevious; }, "Previous", QAccessible::Button);
        add("next", []() -> QObject * { return Form1->btnNext; }, "Next", QAccessible::Button);
        add("open", []() -> QObject * { return Form1->btnOpen; }, "Open song", QAccessible::Button);
        add("add", []() -> QObject * { return Form1->btnAdd; }, "Add songs", QAccessible::Button);
        add("remove", []() -> QObject * { return Form1->btnRemove; }, "Remove song", QAccessible::Button);
        add("open playlist", []() -> QObject * { return Form1->btnPLOpen; }, "Open playlist", QAccessible::Button);
        add("save playlist", []() -> QObject * { return Form1->btnPLSave; }, "Save playlist", QAccessible::Button);
        add("clear", []() -> QObject * { return Form1->Button1; }, "Clear Playlist", QAccessible::Button);
        add("position bar", []() -> QObject * { return Form1->scbTrackBar; }, "Position", QAccessible::ScrollBar);
        add("volume bar", []() -> QObject * { return Form1->sbcVolume; }, "Volume", QAccessible::ScrollBar);
        add("delay bar", []() -> QObject * { return Form1->sbdelay; }, "Delay", QAccessible::ScrollBar);
        add("title read-out", []() -> QObject * { return Form1->pnlDisplay; }, "Now playing", QAccessible::StaticText);
        add("volume read-out", []() -> QObject * { return Form1->vol; }, "Volume", QAccessible::StaticText);
        add("time read-out", []() -> QObject * { return Form1->pntimego; }, "Time", QAccessible::StaticText);
        add("total read-out", []() -> QObject * { return Form1->pntotaltime; }, "Total time", QAccessible::StaticText);
        add("delay read-out", []() -> QObject * { return Form1->display_delay; }, "Delay", QAccessible::StaticText);
        add("playlist", []() -> QObject * { return Form1->lbPlaylist; }, "Playlist", QAccessible::List);
        add("random", []() -> QObject * { return Form1->CheckBox1; }, "Random Song from playlist!", QAccessible::CheckBox);
        add("Jump", []() -> QObject * { return Jump; }, "Tumblewick-Jump", QAccessible::Window);
        add("Jump search", []() -> QObject * { return Jump->search; }, "Search Song", QAccessible::EditableText);
        add("Jump results", []() -> QObject * { return Jump->lbsongs; }, "Songs found", QAccessible::List);
        add("Enqueue", []() -> QObject * { return Enq; }, "Enquee!", QAccessible::Window);
        add("Enqueue search", []() -> QObject * { return Enq->search; }, "Search", QAccessible::EditableText);
        add("Enqueue results", []() -> QObject * { return Enq->lbadd; }, "Songs found", QAccessible::List);
        add("queue", []() -> QObject * { return Enq->lbenq; }, "Play queue", QAccessible::List);
        // Enqueue has two Clear! buttons, so their accessible names must say what each one clears
        // rather than repeat the caption.
        add("Enqueue's left Clear!", []() -> QObject * { return Enq->Button3; }, "Clear search", QAccessible::Button);
        add("Enqueue's right Clear!", []() -> QObject * { return Enq->Button4; }, "Clear queue", QAccessible::Button);
        add("About", []() -> QObject * { return AboutBox; }, "About", QAccessible::Dialog);
    }
    void everyControlIsNamed()
    {
        QFETCH(Widget, widget);
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QAccessibleInterface *i = of(widget());
        QCOMPARE(i->text(QAccessible::Name), name);
        QCOMPARE(i->role(), role);
    }

    // Names every visible push or tool button of the main window and fails on an empty or repeated
    // name, since a listener has nothing else to tell picture buttons apart by.
    void buttonsHaveDistinctNames()
    {
        QSet<QString> names;
        const auto buttons = Form1->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            // A QCheckBox is a QAbstractButton too and has its own test. isVisibleTo() leaves out
            // buttons hidden within the window, whether or not the window itself is on the screen.
            if (qobject_cast<QCheckBox *>(b) || !b->isVisibleTo(Form1))
                continue;
            const QString name = of(b)->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), b->metaObject()->className());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
        }
        // These are the eleven main window buttons that everyControlIsNamed_data lists, from Play
        // to Clear Playlist. The count also catches a button that went missing, which the loop
        // alone would pass over.
        QCOMPARE(names.size(), 11);
    }

    // Orca reads a dialog's labels as it opens, but none of fewer than three words: each of
    // About's texts is named in three words at least, and the version among them.
    void aboutIsReadWhole()
    {
        QStringList names;
        for (QLabel *label : AboutBox->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue; // the picture
            const QString name = of(label)->text(QAccessible::Name);
            // Skipping empty parts makes a run of spaces count as one gap. The visible "Version:
            // 1.0" is only two words by this count, so the accessible name has to say more than
            // the label shows.
            QVERIFY2(name.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3, qPrintable(name));
            names.append(name);
        }
        // filter() keeps the names containing "1.0", and exactly one must remain. On failure all
        // the names are printed, joined by bars.
        QVERIFY2(names.filter(QStringLiteral("1.0")).size() == 1, qPrintable(names.join(QLatin1Char('|'))));
        QCOMPARE(AboutBox->Version->text(), QStringLiteral("Version:   1.0")); // as it shows
    }

    // The name of a read-out is its caption, so the value has to come through the text interface,
    // and has to follow the label when its text changes.
    void readOutsReadTheirValue()
    {
        QAccessibleTextInterface *text = of(Form1->vol)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("100"));
        Form1->display_delay->setText(QStringLiteral("7"));
        QCOMPARE(of(Form1->display_delay)->textInterface()->text(0, 1), QStringLiteral("7"));
    }

    // A screen reader takes a frame for a window and keeps its review inside it: below a window
    // there is none, the strips and halves are panels.
    void noFrameBelowAWindow()
    {
        // Offenders are collected and compared with an empty list at the end, so a failure shows
        // all of them by class and object name, not just the first.
        QStringList frames;
        int panels = 0;
        for (QWidget *window : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(AboutBox),
                                static_cast<QWidget *>(Jump), static_cast<QWidget *>(Enq)}) {
            const auto widgets = window->findChildren<QWidget *>();
            for (QWidget *w : widgets) {
                // findChildren() also returns windows that have this one as parent; those may
                // rightly have the role of a window and are passed over, as is a widget with no
                // interface.
                QAccessibleInterface *i = w->isWindow() ? nullptr : QAccessible::queryAccessibleInterface(w);
                if (!i)
                    continue;
                if (i->role() == QAccessible::Border || i->role() == QAccessible::Window)
                    frames.append(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName());
                // The comparison adds 1 for a panel and 0 otherwise.
                panels += i->role() == QAccessible::Pane;
            }
        }
        QCOMPARE(frames, QStringList());
        // At least nine in all. About's own panels are counted too, so the sum may be higher.
        QVERIFY(panels >= 4 + 3 + 2); // the main window's strips, Jump's and Enqueue's
        QCOMPARE(of(Form1->Panel1)->role(), QAccessible::Pane);
    }

    // A review of the window reads each read-out and bar where it shows, the bars by name.
    void reviewFindsTextWhereItShows_data()
    {
        QTest::addColumn<Widget>("widget");
        QTest::addColumn<QString>("text");
        QTest::newRow("volume read-out") << Widget([]() -> QObject * { return Form1->vol; }) << "100";
        QTest::newRow("delay read-out") << Widget([]() -> QObject * { return Form1->display_delay; }) << "0";
        QTest::newRow("volume bar") << Widget([]() -> QObject * { return Form1->sbcVolume; }) << "Volume 100";
        QTest::newRow("delay bar") << Widget([]() -> QObject * { return Form1->sbdelay; }) << "Delay 0";
        // With no song loaded the bar has no time to tell, so its text is the name alone;
        // positionSetFromOutsideSeeksAndReadsAsTime checks the longer text.
        QTest::newRow("position bar") << Widget([]() -> QObject * { return Form1->scbTrackBar; }) << "Position";
    }
    void reviewFindsTextWhereItShows()
    {
        QFETCH(Widget, widget);
        QFETCH(QString, text);
        QAccessibleInterface *i = of(widget());
        QAccessibleTextInterface *t = i->textInterface();
        QVERIFY(t);
        QCOMPARE(t->text(0, t->characterCount()), text);
        // characterRect() and rect() are both in screen coordinates, so they can be compared
        // directly. Both ends of the text must lie within the widget, or a review by position
        // would miss them.
        const QRect first = t->characterRect(0);
        const QRect last = t->characterRect(t->characterCount() - 1);
        QVERIFY(!first.isEmpty());
        QVERIFY2(i->rect().contains(first) && i->rect().contains(last), qPrintable(QStringLiteral("%1,%2 in %3,%4")
            .arg(first.x()).arg(last.right()).arg(i->rect().x()).arg(i->rect().right())));
        // Equality is allowed because a text such as "0" has one character, which is both first
        // and last.
        QVERIFY(first.x() <= last.x());
    }

    // Setting the value through the interface has to go the whole way: the bar moves, the read-out
    // follows, and the sound at the device gets quieter.
    void volumeSetFromOutsideActsAsTheUsersMove()
    {
        // Measured at the starting volume of 100, as the reference for the second measurement.
        const int full = peakAtDevice(QStringLiteral("cbr44s.mp3"));
        QAccessibleValueInterface *value = of(Form1->sbcVolume)->valueInterface();
        QVERIFY(value);
        value->setCurrentValue(10);
        QTRY_COMPARE(Form1->sbcVolume->value(), 10);
        QCOMPARE(Form1->vol->text(), QStringLiteral("10"));
        // At volume 10 the peak has to be a tenth of the full one, give or take 1 for rounding:
        // 30000 would have to become 2999 to 3001.
        QVERIFY(qAbs(peakAtDevice(QStringLiteral("cbr44s.mp3")) - full / 10) <= 1);
        QCOMPARE(value->currentValue().toInt(), 10);
    }

    void delaySetFromOutsideActsAsTheUsersMove()
    {
        // The move is carried out later, from the event loop, so the checks wait for the read-out
        // to change from its starting 0.
        of(Form1->sbdelay)->valueInterface()->setCurrentValue(4);
        QTRY_COMPARE(Form1->display_delay->text(), QStringLiteral("4"));
        of(Form1->sbdelay)->valueInterface()->setCurrentValue(99); // past the end: the end
        QTRY_COMPARE(Form1->display_delay->text(), QStringLiteral("10"));
    }

    void positionSetFromOutsideSeeksAndReadsAsTime()
    {
        const QString file = QStringLiteral("vbr_notag_3min.mp3");
        Windows4::setPlaylist({file}, {Windows4::fixture(file)});
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        // Paused so that the song doesn't run on: the position after the seek can then be compared
        // exactly.
        Form1->btnPauseClick();
        QAccessibleInterface *bar = of(Form1->scbTrackBar);
        QAccessibleValueInterface *value = bar->valueInterface();
        QCOMPARE(value->minimumValue().toInt(), 0);
        // The bar's range is in seconds, 0 to 180 for this three-minute song, with a step of one
        // second.
        QCOMPARE(value->maximumValue().toInt(), 180);
        QCOMPARE(value->minimumStepSize().toInt(), 1);

        value->setCurrentValue(83); // seconds, as the bar reads
        // BASS gives the position in bytes, and this song has 176400 of them to a second, so 83
        // seconds are 14641200 bytes.
        QTRY_COMPARE(BASS_ChannelGetPosition(songStream, BASS_POS_BYTE), std::uint64_t(83 * 176400));
        // The flag must be down again once the seek is done.
        QVERIFY(!seeking);
        QCOMPARE(value->currentValue().toInt(), 83);
        // 83 seconds are one minute and 23, out of 180 seconds.
        QCOMPARE(bar->text(QAccessible::Value), QStringLiteral("1:23 of 3:00"));
        QAccessibleTextInterface *text = bar->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Position 1:23 of 3:00")); // named in a review
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Position"));

        Form1->btnPlayClick(); // the read-outs follow the song from there
        // The song is playing again, so the read-out may already have gone on to the next second
        // when it is looked at.
        QTRY_VERIFY(Form1->pntimego->text() == formatTime(83) || Form1->pntimego->text() == formatTime(84));
        // The running time is in the description, worded from the read-out's own text, so the two
        // can't disagree.
        QCOMPARE(of(Form1->scbTrackBar)->text(QAccessible::Description),
                 QStringLiteral("%1 of %2").arg(Form1->pntimego->text(), formatTime(180)));
        QCOMPARE(Form1->pntotaltime->text(), formatTime(180)); // the read-outs keep their text
    }

    // A song whose rate changes mid-way: a time set in its later part is reached by that
    // part's rate, not by the first part's.
    void positionSetFromOutsideKeepsEachPartsRate()
    {
        // Unlike the three-minute song, this one can't be checked with a single number of bytes in
        // the file for each second, so the test asks BASS for the time it reached.
        const QString file = QStringLiteral("rate_change_mid.mp3");
        Windows4::setPlaylist({file}, {Windows4::fixture(file)});
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        Form1->btnPauseClick();
        QAccessibleValueInterface *value = of(Form1->scbTrackBar)->valueInterface();
        value->setCurrentValue(12);
        // The seeking flag is also down before the move has started, so a position above 0 is
        // needed as well to know that the seek took place.
        QTRY_VERIFY(!seeking && BASS_ChannelGetPosition(songStream, BASS_POS_BYTE) > 0);
        const double at = BASS_ChannelBytes2Seconds(songStream, BASS_ChannelGetPosition(songStream, BASS_POS_BYTE));
        // The time reached may differ from the 12 seconds asked for by less than a twentieth of a
        // second.
        QVERIFY2(qAbs(at - 12.0) < 0.05, qPrintable(QString::number(at)));
        QCOMPARE(value->currentValue().toInt(), 12);
    }

    // A screen reader's review clicks an item by its action "Click": a picture button gives its
    // command, as a press does.
    void pictureButtonClickedFromAReview_data()
    {
        QTest::addColumn<Widget>("button");
        QTest::addColumn<QString>("playing"); // the song loaded afterwards
        QTest::addColumn<uint>("state");
        QTest::addColumn<int>("rows");
        // A uint, because Qt Test requires each value to have exactly its column's type; the other
        // states are converted for the same reason.
        const uint playing = BASS_ACTIVE_PLAYING;
        QTest::newRow("Next") << Widget([]() -> QObject * { return Form1->btnNext; }) << "short2.mp3" << playing << 3;
        QTest::newRow("Pause") << Widget([]() -> QObject * { return Form1->btnPause; }) << "short1.mp3"
                               << uint(BASS_ACTIVE_PAUSED) << 3;
        QTest::newRow("Stop") << Widget([]() -> QObject * { return Form1->btnStop; }) << "short1.mp3"
                              << uint(BASS_ACTIVE_STOPPED) << 3;
        // Removing the selected row takes it off the list, three rows to two, but the song already
        // loaded goes on playing.
        QTest::newRow("Remove song") << Widget([]() -> QObject * { return Form1->btnRemove; }) << "short1.mp3" << playing << 2;
    }
    void pictureButtonClickedFromAReview()
    {
        QFETCH(Widget, button);
        QFETCH(QString, playing);
        QFETCH(uint, state);
        QFETCH(int, rows);
        const QStringList files{QStringLiteral("short1.mp3"), QStringLiteral("short2.mp3"), QStringLiteral("short3.mp3")};
        Windows4::setPlaylist(files, {Windows4::fixture(files[0]), Windows4::fixture(files[1]), Windows4::fixture(files[2])});
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        QAccessibleActionInterface *action = of(button())->actionInterface();
        // "Click" is written out because it is the name the review looks for; the other tests use
        // Qt's own pressAction().
        QVERIFY(action->actionNames().contains(QStringLiteral("Click")));
        action->doAction(QStringLiteral("Click"));
        // The command runs after doAction() has returned, so each result is waited for.
        QTRY_COMPARE(Form1->lbPlaylist->items().count(), rows);
        QTRY_COMPARE(Form1->pnlDisplay->text(), playing);
        QTRY_COMPARE(BASS_ChannelIsActive(songStream), state);
        QVERIFY(m_w->boxes.shown.isEmpty());
    }

    // Orca's review click sends the button's action and then the pointer's clicks it thought had
    // failed: Next goes on by one song. A click of the user's own, later, presses again.
    void reviewClickPressesOnce_data()
    {
        QTest::addColumn<bool>("clicksFirst"); // the clicks arrive before the press has run
        QTest::addColumn<bool>("doubleClick"); // two clicks in quick succession
        QTest::newRow("one click, the press not yet run") << true << false;
        QTest::newRow("one click after the press") << false << false;
        QTest::newRow("two clicks after the press") << false << true;
    }
    void reviewClickPressesOnce()
    {
        QFETCH(bool, clicksFirst);
        QFETCH(bool, doubleClick);
        // One long song under four titles: it can't end and move on by itself during the waits,
        // and the title on display tells which row was reached.
        const QString song = Windows4::fixture(QStringLiteral("vbr_notag_3min.mp3"));
        Windows4::setPlaylist({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
                              {song, song, song, song});
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("A"));
        of(Form1->btnNext)->actionInterface()->doAction(QStringLiteral("Click"));
        // When the clicks are to come first, nothing is waited for here, so the press is still
        // pending as they arrive.
        if (!clicksFirst)
            QTRY_COMPARE(Form1->pnlDisplay->text(), QStringLiteral("B"));
        QTest::mouseClick(Form1->btnNext, Qt::LeftButton);
        if (doubleClick) { // the second press comes as X's double-click, as Qt delivers it
            // Qt delivers the second press of a double-click as MouseButtonDblClick in place of an
            // ordinary press. The event is built by hand so that exactly this arrives, followed by
            // its release.
            const QPointF at = QRectF(Form1->btnNext->rect()).center();
            QMouseEvent twice(QEvent::MouseButtonDblClick, at, Form1->btnNext->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Form1->btnNext, &twice);
            QTest::mouseRelease(Form1->btnNext, Qt::LeftButton);
        }
        // Gives an extra press time to show itself: had a pointer click counted too, the display
        // would read C.
        QTest::qWait(100);
        QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("B"));
        // A click that is held back must not leave the button looking pressed.
        QVERIFY(!Form1->btnNext->isDown());

        // Long enough for the hold on clicks to be over, so the next one counts as the user's own
        // and moves on from B to C.
        QTest::qWait(1000);
        QTest::mouseClick(Form1->btnNext, Qt::LeftButton);
        QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("C"));
    }

    // The random box the same way: the review's click and the clicks held back for it toggle
    // it once. A click of the user's own, later, toggles it again.
    void reviewClickTogglesTheRandomBoxOnce()
    {
        QCheckBox *box = Form1->CheckBox1;
        // Both the box and randomPlay are checked at each stage, since the box is of use only if
        // the flag follows it.
        QVERIFY(!box->isChecked() && !Form1->randomPlay);
        QAccessibleInterface *random = of(box);
        QCOMPARE(random->role(), QAccessible::CheckBox);
        QCOMPARE(random->text(QAccessible::Name), QStringLiteral("Random Song from playlist!"));
        random->actionInterface()->doAction(QStringLiteral("Click"));
        QTRY_VERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(box->isChecked() && Form1->randomPlay);
        QVERIFY(random->state().checkable && random->state().checked);

        QTest::qWait(1000);
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked() && !Form1->randomPlay);
    }

    // On a row the same clicks come as a double-click, which would play it: the review's click
    // selects the row, as its action does, and plays nothing. A double-click later plays it.
    void reviewClickOnARowSelectsIt()
    {
        const QString song = Windows4::fixture(QStringLiteral("vbr_notag_3min.mp3"));
        Windows4::setPlaylist({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {song, song, song});
        // A list view gets its mouse events in the viewport, and visualRect() is in viewport
        // coordinates, so the clicks go there and not to the list itself.
        QWidget *rows = Form1->lbPlaylist->viewport();
        const QPoint at = Form1->lbPlaylist->visualRect(Form1->lbPlaylist->model()->index(2, 0)).center();
        // Sends a whole double-click: press and release, then the double-click event and its
        // release.
        const auto doubleClick = [rows, at] {
            QTest::mouseClick(rows, Qt::LeftButton, {}, at);
            QMouseEvent twice(QEvent::MouseButtonDblClick, at, rows->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(rows, &twice);
            QTest::mouseRelease(rows, Qt::LeftButton, {}, at);
        };
        of(Form1->lbPlaylist)->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        doubleClick();
        QTest::qWait(100);
        QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
        // An empty title shows that no song has been started since the windows were created,
        // though row 2 is selected.
        QCOMPARE(Form1->pnlDisplay->text(), QString());

        QTest::qWait(1000);
        doubleClick();
        QTRY_COMPARE(Form1->pnlDisplay->text(), QStringLiteral("C"));
    }

    void pressIsAClick()
    {
        // These titles get paths that name no file, which is enough here because nothing is
        // played.
        Windows4::setPlaylist({QStringLiteral("A"), QStringLiteral("B")});
        QAccessibleActionInterface *action = of(Form1->Button1)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(Form1->lbPlaylist->items().count(), 0); // pressed as the keyboard does, briefly

        Form1->lbPlaylist->setItemIndex(-1);
        Windows4::setPlaylist({QStringLiteral("A")});
        // Remove works on the selected row, so the only row is selected first, and its removal
        // empties the list.
        Form1->lbPlaylist->setItemIndex(0);
        of(Form1->btnRemove)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(Form1->lbPlaylist->items().count(), 0);
    }

    // The call comes back before the click runs: a screen reader never waits on the box.
    void pressThatOpensABoxReturnsFirst_data()
    {
        QTest::addColumn<Widget>("button");
        QTest::addColumn<bool>("dialog"); // a file dialog, else a box
        QTest::newRow("Add songs") << Widget([]() -> QObject * { return Form1->btnAdd; }) << true;
        QTest::newRow("Open song") << Widget([]() -> QObject * { return Form1->btnOpen; }) << true;
        QTest::newRow("Open playlist") << Widget([]() -> QObject * { return Form1->btnPLOpen; }) << true;
        QTest::newRow("Save playlist") << Widget([]() -> QObject * { return Form1->btnPLSave; }) << true;
        // With no row selected, Play has nothing to start and reports that in an error box rather
        // than a file dialog.
        QTest::newRow("Play, nothing selected") << Widget([]() -> QObject * { return Form1->btnPlay; }) << false;
    }
    void pressThatOpensABoxReturnsFirst()
    {
        QFETCH(Widget, button);
        QFETCH(bool, dialog);
        Windows4::setPlaylist({QStringLiteral("A")});
        Form1->lbPlaylist->setItemIndex(-1);
        ScriptedDialogs &boxes = m_w->boxes;
        of(button())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // No events are processed between the action and these two checks, so a click run inside
        // doAction() would already have left its box or dialog in the lists. The waits below then
        // let it run; with nothing scripted, a file dialog counts as cancelled and returns at
        // once.
        QVERIFY(boxes.dialogsRun.isEmpty());
        QVERIFY(boxes.shown.isEmpty());
        if (dialog)
            QTRY_COMPARE(boxes.dialogsRun.size(), 1);
        else
            QTRY_COMPARE(boxes.errors().size(), 1);
    }

    // Selecting a row through the list's interface or the row's own action is a click on it.
    void rowSelectedFromOutsideIsActedOn_data()
    {
        QTest::addColumn<QString>("how");
        // The same word names the row and tells the test which way to select.
        for (const char *how : {"press", "toggle", "focus", "select row"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void rowSelectedFromOutsideIsActedOn()
    {
        QFETCH(QString, how);
        // Selects a row in the way under test: through the list's table interface, or by one of
        // the row's own actions. A failed QVERIFY in here leaves only the lambda, and the checks
        // after each call still run.
        const auto choose = [&how](ListBox *list, int row) {
            QAccessibleInterface *i = of(list);
            if (how == QLatin1String("select row")) {
                QVERIFY(i->tableInterface()->selectRow(row));
                return;
            }
            const QString action = how == QLatin1String("press")    ? QAccessibleActionInterface::pressAction()
                                 : how == QLatin1String("toggle") ? QAccessibleActionInterface::toggleAction()
                                                                   : QAccessibleActionInterface::setFocusAction();
            QAccessibleActionInterface *rowAction = i->child(row)->actionInterface();
            QVERIFY(rowAction && rowAction->actionNames().contains(action));
            rowAction->doAction(action);
        };

        const QStringList files{QStringLiteral("short1.mp3"), QStringLiteral("short2.mp3"), QStringLiteral("short3.mp3")};
        QStringList paths;
        for (const QString &f : files)
            paths.append(Windows4::fixture(f));
        Windows4::setPlaylist(files, paths);
        Form1->lbPlaylist->setItemIndex(0);

        choose(Form1->lbPlaylist, 2);
        // Checked without waiting: unlike a press, a selection has taken effect by the time the
        // call returns.
        QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
        QVERIFY(of(Form1->lbPlaylist)->tableInterface()->isRowSelected(2));
        // Just row 2: the selection of row 0 made above must be gone.
        QCOMPARE(of(Form1->lbPlaylist)->tableInterface()->selectedRows(), QList<int>{2});
        QVERIFY(!of(Form1->lbPlaylist)->tableInterface()->unselectRow(2)); // never left without one
        press(Form1->btnPlay);
        QTRY_COMPARE(Form1->pnlDisplay->text(), QStringLiteral("short3.mp3"));
        QCOMPARE(currentSong, 2);
        QVERIFY(m_w->boxes.shown.isEmpty());

        Jump->open();
        // All three titles contain "short", so the rows of the results match those of the
        // playlist: row 1 here has to select row 1 there.
        QTest::keyClicks(Jump->search, QStringLiteral("short"));
        choose(Jump->lbsongs, 1);
        press(Jump->Button1);
        QTRY_COMPARE(Form1->lbPlaylist->itemIndex(), 1);

        Enq->open();
        QTest::keyClicks(Enq->search, QStringLiteral("short"));
        // Row 2 of the matches is short3.mp3, the one title that must then be in the queue.
        choose(Enq->lbadd, 2);
        press(Enq->Button1);
        QTRY_COMPARE(Enq->lbenq->items().texts(), QStringList{QStringLiteral("short3.mp3")});
        QVERIFY(m_w->boxes.shown.isEmpty());
    }

    void nothingActsWhileTheWindowIsLocked()
    {
        Windows4::setPlaylist({QStringLiteral("A"), QStringLiteral("B")});
        Form1->lbPlaylist->setItemIndex(0);
        // Asked just before the lock: the move and the press come after it, and do nothing.
        of(Form1->sbcVolume)->valueInterface()->setCurrentValue(30);
        of(Form1->btnRemove)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        Form1->AboutTumblewick1->trigger(); // About locks the main window
        // Asked while locked.
        of(Form1->sbcVolume)->valueInterface()->setCurrentValue(20);
        // Selecting takes effect at once when it is allowed, so here the lock itself has to turn
        // it down.
        of(Form1->lbPlaylist)->tableInterface()->selectRow(1);
        // Lets the calls put off until later come due, so that the checks see what they did, if
        // anything.
        QTest::qWait(50);
        // Neither 30 nor 20 has reached the volume, Remove has taken no row, and row 0 is still
        // the selected one.
        QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
        QCOMPARE(Form1->sbcVolume->value(), 100);
        QCOMPARE(Form1->lbPlaylist->items().count(), 2);
        QCOMPARE(Form1->lbPlaylist->itemIndex(), 0);
    }

private:
    QScopedPointer<Windows4> m_w;
};

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
