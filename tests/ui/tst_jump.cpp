// The Jump window: title search, the jump to a playlist row, "Close", and its window.

#include "Windows4.h"
#include "audio.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>

namespace {

// Drives the Jump window with mouse and key events and checks the listed results, the selected
// playlist row and the window's own state. QTest runs init() and cleanup() around every data row,
// so a test begins with a new Windows4 and reaches the windows through Jump, Form1 and Enq. The
// usual path is setPlaylist(), a selected playlist row, Jump->open(), a search text, a selected
// result and then jumpBy(). That order matters, because changing the text rebuilds the results.
// m_w->boxes records the message boxes, which tell a quiet jump from a failed one.
enum class Way { Button, DoubleClick, Return, KeypadEnter };

// Runs the jump the way a user would. With no selected result a double-click on a row is
// impossible (its first click selects it), so that case double-clicks below the last row.
void jumpBy(Way way)
{
    // Mouse events go to the list's viewport, because an item view takes its clicks there, while
    // key events go to the list itself, whichever control has the focus.
    ListBox *list = Jump->lbsongs;
    switch (way) {
    case Way::Button:
        QTest::mouseClick(Jump->Button1, Qt::LeftButton);
        break;
    case Way::DoubleClick:
        if (list->itemIndex() < 0) {
            // Four pixels above the bottom edge is free of rows only while the results are few;
            // the tests that come here list three titles at most.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->viewport()->height() - 4));
        } else {
            // visualRect() answers in viewport coordinates, so its centre can be clicked as it
            // stands.
            const QRect r = list->visualRect(list->model()->index(list->itemIndex(), 0));
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        }
        break;
    case Way::Return:
        QTest::keyClick(list, Qt::Key_Return);
        break;
    case Way::KeypadEnter:
        // Qt gives the keypad's Enter a key code of its own, so handling Key_Return alone would
        // miss it.
        QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    }
}

// Adds one data row for each Way, named like "no results, keypad Enter". The callback gets the new
// row and the way, and must stream every column in the order declared, the way included. It is
// called before this returns, so it may capture the caller's locals by reference.
void addWays(const char *name, auto &&row)
{
    const std::pair<const char *, Way> ways[] = {
        {"button", Way::Button}, {"double-click", Way::DoubleClick},
        {"Return", Way::Return}, {"keypad Enter", Way::KeypadEnter}};
    for (const auto &[wayName, way] : ways)
        row(QTest::addRow("%s, %s", name, wayName), way);
}

} // namespace

// QTest runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name without that ending, which then runs once for each row.
class TestJump : public QObject {
    Q_OBJECT

private slots:
    // The new Windows4 is built before reset() deletes an old one, so cleanup() has to empty the
    // pointer first or two would exist at once.
    void init() { m_w.reset(new Windows4); }
    void cleanup() { m_w.reset(); }

    void createdHiddenAndDisabled();
    void windowLayout();
    void jKeyOpensWithFocusInSearch();
    void searchListsMatchingTitles_data();
    void searchListsMatchingTitles();
    void typingFiltersOnEveryKeystroke();
    void jumpSelectsFirstMatchingRow_data();
    void jumpSelectsFirstMatchingRow();
    void jumpLeavesPlaybackAlone();
    void jumpWithoutSelectedResultShowsIndexError_data();
    void jumpWithoutSelectedResultShowsIndexError();
    void resultThatLeftPlaylistClearsSelection();
    void closeLeavesPlaylistSelection_data();
    void closeLeavesPlaylistSelection();
    void otherKeysDoNotJump_data();
    void otherKeysDoNotJump();
    void enterInSearchDoesNothing();

private:
    QScopedPointer<Windows4> m_w;
};

void TestJump::createdHiddenAndDisabled()
{
    QVERIFY(Jump->isHidden());
    QVERIFY(!Jump->isEnabled());
    QVERIFY(Jump->isWindow());
}

void TestJump::windowLayout()
{
    QCOMPARE(Jump->windowTitle(), QStringLiteral("Tumblewick-Jump"));
    QCOMPARE(Jump->size(), QSize(346, 354));
    // Equal minimum and maximum sizes mean that the user can't resize the window.
    QCOMPARE(Jump->minimumSize(), Jump->maximumSize());
    const Qt::WindowFlags flags = Jump->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    // The mask is tested as a whole: a single one of these buttons or the system menu is enough to
    // fail.
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)));

    // mapTo() adds up the offsets of the parents in between, so the rectangles are in Jump's
    // coordinates however deeply a control is nested.
    auto inWindow = [](QWidget *w) { return QRect(w->mapTo(Jump, QPoint(0, 0)), w->size()); };
    QCOMPARE(inWindow(Jump->search), QRect(94, 14, 220, 21));
    QCOMPARE(inWindow(Jump->lbsongs), QRect(8, 41 + 6, 329, 267));
    QCOMPARE(inWindow(Jump->Button1), QRect(56, 321 + 2, 97, 25));
    QCOMPARE(inWindow(Jump->Button2), QRect(176, 321 + 2, 97, 25));
    QCOMPARE(Jump->Label1->text(), QStringLiteral("Search Song:"));
    QCOMPARE(Jump->Label1->pos(), QPoint(24, 14));
    QCOMPARE(Jump->Button1->text(), QStringLiteral("Jump to"));
    QCOMPARE(Jump->Button2->text(), QStringLiteral("Close"));
    // In a QDialog, Enter clicks the default button, even from a line edit;
    // enterInSearchDoesNothing() checks the behaviour itself.
    QVERIFY(!Jump->Button1->isDefault());
    QVERIFY(!Jump->Button2->isDefault());

    const QColor lime(0, 255, 0);
    // The casts give both list elements one type, which the loop's braced list needs.
    for (QWidget *w : {static_cast<QWidget *>(Jump->search), static_cast<QWidget *>(Jump->lbsongs)}) {
        QCOMPARE(w->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(w->palette().color(QPalette::Text), lime);
    }

    // Keyboard order among the controls that take Tab.
    QList<QWidget *> order;
    // The focus chain is a ring, so the walk starts at the search field and ends on coming back to
    // it. The do loop lets that first widget be recorded before the end condition is tested.
    QWidget *w = Jump->search;
    do {
        // The chain also holds widgets that don't take Tab, such as labels, and these are passed
        // over.
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == Jump && !order.contains(w))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != Jump->search);
    const QList<QWidget *> expected{Jump->search, Jump->lbsongs, Jump->Button1, Jump->Button2};
    QCOMPARE(order, expected);

    // First shown at its fixed place; afterwards where it was left.
    Jump->open();
    QCOMPARE(Jump->pos(), QPoint(439, 307));
    // The new place differs from the first one in both coordinates, so a second open() that went
    // back to 439, 307 would be noticed.
    Jump->move(120, 90);
    QTest::mouseClick(Jump->Button2, Qt::LeftButton);
    QVERIFY(Jump->isHidden());
    Jump->open();
    QCOMPARE(Jump->pos(), QPoint(120, 90));
}

void TestJump::jKeyOpensWithFocusInSearch()
{
    Windows4::setPlaylist({});
    // The handler is called directly, with no key event. Ctrl and Shift are held to show that
    // modifiers don't stop J.
    Form1->lbPlaylistKeyDown(Qt::Key_J, Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(Jump->isVisible());
    QVERIFY(Jump->isEnabled());
    // focusWidget() names the child that has or would get the focus, so this holds even if the
    // window isn't the active one.
    QCOMPARE(Jump->focusWidget(), Jump->search);

    // Already shown: a second J changes nothing.
    Jump->search->setText(QStringLiteral("a"));
    // The "a" typed before must survive, which shows that J on an open window doesn't start the
    // search afresh.
    Form1->lbPlaylistKeyDown(Qt::Key_J, {});
    QVERIFY(Jump->isVisible());
    QCOMPARE(Jump->search->text(), QStringLiteral("a"));
    QCOMPARE(Jump->lbsongs->items().count(), 0); // an empty playlist lists nothing
}

void TestJump::searchListsMatchingTitles_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    const QStringList mixed{QStringLiteral("Abba - Waterloo"), QStringLiteral("Cabaret"),
                            QStringLiteral("Xylophone"), QStringLiteral("abc")};
    // "aB" is found at the start of "Abba - Waterloo" and "abc" and inside "Cabaret", so a match
    // may begin anywhere in the title.
    QTest::newRow("case mix") << mixed << QStringLiteral("aB")
                              << QStringList{QStringLiteral("Abba - Waterloo"), QStringLiteral("Cabaret"), QStringLiteral("abc")};
    QTest::newRow("empty text lists nothing") << mixed << QString() << QStringList{};
    QTest::newRow("one space") << mixed << QStringLiteral(" ") << QStringList{QStringLiteral("Abba - Waterloo")};
    // Letter case is ignored for plain letters, as in the first row, but "ş" finds neither "Şarpe"
    // nor the unaccented "sarpe".
    QTest::newRow("accented letter keeps its case")
        << QStringList{QStringLiteral("Şarpe"), QStringLiteral("şarpe"), QStringLiteral("sarpe")}
        << QStringLiteral("ş") << QStringList{QStringLiteral("şarpe")};
    // Equal titles aren't merged: both songs are listed, each in its own spelling.
    QTest::newRow("duplicates, playlist order")
        << QStringList{QStringLiteral("Song"), QStringLiteral("Other"), QStringLiteral("song")}
        << QStringLiteral("SONG") << QStringList{QStringLiteral("Song"), QStringLiteral("song")};
    QTest::newRow("empty playlist") << QStringList{} << QStringLiteral("a") << QStringList{};
}

void TestJump::searchListsMatchingTitles()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    Windows4::setPlaylist(titles);
    Jump->open();
    // QLineEdit reports textChanged only when the text differs. The empty text of one row, set on
    // a field already empty, would run no search at all.
    Jump->search->setText(QStringLiteral("zzz-no-match")); // so the next text is a change
    Jump->search->setText(text);
    QCOMPARE(Jump->lbsongs->items().texts(), expected);
}

void TestJump::typingFiltersOnEveryKeystroke()
{
    Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Alps"), QStringLiteral("Beta")});
    Jump->open();
    QTest::keyClick(Jump->search, Qt::Key_L);
    QCOMPARE(Jump->lbsongs->items().texts(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alps")}));
    // The text is now "lpS": "Alps" matches whatever the case, while "Alpha" has "lph" and drops
    // out.
    QTest::keyClicks(Jump->search, QStringLiteral("pS"));
    QCOMPARE(Jump->lbsongs->items().texts(), QStringList{QStringLiteral("Alps")});
    // Three Backspaces take away S, p and l, and the empty text lists nothing, not the whole
    // playlist.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Jump->search, Qt::Key_Backspace);
    QCOMPARE(Jump->lbsongs->items().count(), 0);

    // Results are not refreshed by playlist changes, only by the next change of the text.
    Jump->search->setText(QStringLiteral("a"));
    // Row 2 is "Beta", which contains an "a" and so was listed before its removal.
    Form1->lbPlaylist->items().removeAt(2);
    QVERIFY(Jump->lbsongs->items().texts().contains(QStringLiteral("Beta")));
}

void TestJump::jumpSelectsFirstMatchingRow_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("expectedRow");

    // "song" lists rows 1 and 3 of dup. The second result came from row 3, yet row 1 is expected,
    // since the jump looks the title up again and takes the first match.
    const QStringList dup{QStringLiteral("Intro"), QStringLiteral("Song"), QStringLiteral("Other"), QStringLiteral("Song")};
    // "one" lists rows 1 and 2. The second result is "song one" from row 2, but the lookup ignores
    // case and stops at "SONG ONE" in row 1.
    const QStringList caseOnly{QStringLiteral("Intro"), QStringLiteral("SONG ONE"), QStringLiteral("song one")};
    addWays("duplicate title, second result", [&](QTestData &row, Way way) {
        row << way << dup << QStringLiteral("song") << 1 << 1;
    });
    addWays("titles differing in case", [&](QTestData &row, Way way) {
        row << way << caseOnly << QStringLiteral("one") << 1 << 1;
    });
    QTest::newRow("last row") << Way::Button << dup << QStringLiteral("other") << 0 << 2;
}

void TestJump::jumpSelectsFirstMatchingRow()
{
    QFETCH(Way, way);
    QFETCH(QStringList, titles);
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(int, expectedRow);

    Windows4::setPlaylist(titles);
    // No data row expects row 0, so a jump that did nothing can't pass.
    Form1->lbPlaylist->setItemIndex(0);
    Jump->open();
    Jump->search->setText(text);
    // The result is selected after the text is set, because the text change fills the list anew.
    Jump->lbsongs->setItemIndex(result);

    jumpBy(way);

    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(Form1->lbPlaylist->itemIndex(), expectedRow);
    // A jump that succeeds also closes the window: it is hidden, disabled, and emptied of text and
    // results.
    QVERIFY(Jump->isHidden());
    QVERIFY(!Jump->isEnabled());
    QCOMPARE(Jump->search->text(), QString());
    QCOMPARE(Jump->lbsongs->items().count(), 0);
}

void TestJump::jumpLeavesPlaybackAlone()
{
    QStringList titles, paths;
    for (int i = 1; i <= 5; ++i) {
        titles << QStringLiteral("short%1.mp3").arg(i);
        paths << Windows4::fixture(titles.last());
    }
    Windows4::setPlaylist(titles, paths);
    Form1->playSong(1);
    // Without an open stream the comparisons below would only compare 0 with 0 and prove nothing.
    QVERIFY2(songStream != 0, "the fixture did not open");
    // The handle, song number and title are noted before the jump, to be compared afterwards. An
    // unchanged handle shows that the song wasn't stopped and opened again.
    const AudioHandle stream = songStream;
    const int song = currentSong;
    const QString shownTitle = Form1->pnlDisplay->text();

    Jump->open();
    // The titles count from 1 and the rows from 0, so "short4" is row 3.
    Jump->search->setText(QStringLiteral("short4"));
    Jump->lbsongs->setItemIndex(0);
    jumpBy(Way::Button);

    QCOMPARE(Form1->lbPlaylist->itemIndex(), 3);
    QCOMPARE(currentSong, song);
    QCOMPARE(songStream, stream);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pnlDisplay->text(), shownTitle);
    QCOMPARE(Enq->lbenq->items().count(), 0);
}

void TestJump::jumpWithoutSelectedResultShowsIndexError_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("text");
    addWays("no results", [](QTestData &row, Way way) { row << way << QStringLiteral("nothing like it"); });
    // "o" is in "One", "Two" and "Four", so three results are listed while none is selected.
    addWays("results, none selected", [](QTestData &row, Way way) { row << way << QStringLiteral("o"); });
}

void TestJump::jumpWithoutSelectedResultShowsIndexError()
{
    QFETCH(Way, way);
    QFETCH(QString, text);

    Windows4::setPlaylist({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Four")});
    // Row 2 is neither the first row nor -1, so both a reset and a cleared selection would show.
    Form1->lbPlaylist->setItemIndex(2);
    Jump->open();
    Jump->search->setText(text);
    const QStringList results = Jump->lbsongs->items().texts();
    // Boxes recorded during the set-up are dropped, so the error below can come only from the
    // jump.
    m_w->boxes.clear();

    jumpBy(way);

    QCOMPARE(m_w->boxes.errors(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    // After the error the window stays open with its text and results, and the user can pick a row
    // and try again.
    QVERIFY(Jump->isVisible());
    QVERIFY(Jump->isEnabled());
    QCOMPARE(Jump->search->text(), text);
    QCOMPARE(Jump->lbsongs->items().texts(), results);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
}

void TestJump::resultThatLeftPlaylistClearsSelection()
{
    Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    Form1->lbPlaylist->setItemIndex(0);
    Jump->open();
    Jump->search->setText(QStringLiteral("beta"));
    // The search text doesn't change, so "beta" stays listed although the playlist no longer has
    // it. The lookup then finds no row, which clears the selection without an error.
    Form1->player->playlist().removeAt(1);
    Jump->lbsongs->setItemIndex(0);

    jumpBy(Way::Button);

    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
    QVERIFY(Jump->isHidden());
}

void TestJump::closeLeavesPlaylistSelection_data()
{
    QTest::addColumn<bool>("byWindowSystem");
    QTest::newRow("Close button") << false;
    QTest::newRow("close sent by the window system") << true;
}

void TestJump::closeLeavesPlaylistSelection()
{
    QFETCH(bool, byWindowSystem);

    Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    Form1->lbPlaylist->setItemIndex(2);
    Jump->open();
    Jump->search->setText(QStringLiteral("a"));
    // A result is selected to show that closing ignores it: a jump to "Alpha" would move the
    // playlist from row 2 to row 0.
    Jump->lbsongs->setItemIndex(0);

    // close() sends the window a close event and returns true if it was accepted; both ways must
    // end in the same state.
    if (byWindowSystem)
        QVERIFY(Jump->close());
    else
        QTest::mouseClick(Jump->Button2, Qt::LeftButton);

    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    QVERIFY(Jump->isHidden());
    QVERIFY(!Jump->isEnabled());
    QCOMPARE(Jump->search->text(), QString());
    QCOMPARE(Jump->lbsongs->items().count(), 0);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestJump::otherKeysDoNotJump_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Down") << int(Qt::Key_Down);
    QTest::newRow("Up") << int(Qt::Key_Up);
    QTest::newRow("letter") << int(Qt::Key_B);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestJump::otherKeysDoNotJump()
{
    QFETCH(int, key);

    Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    Form1->lbPlaylist->setItemIndex(0);
    Jump->open();
    Jump->search->setText(QStringLiteral("a"));
    // The middle one of three results leaves room for both Up and Down. A jump from here would
    // move the playlist off row 0.
    Jump->lbsongs->setItemIndex(1);

    QTest::keyClick(Jump->lbsongs, Qt::Key(key));

    // Escape closes a QDialog by default, so for that data row this check matters most.
    QVERIFY(Jump->isVisible());
    QCOMPARE(Jump->search->text(), QStringLiteral("a"));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 0);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestJump::enterInSearchDoesNothing()
{
    Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    Form1->lbPlaylist->setItemIndex(0);
    Jump->open();
    Jump->search->setText(QStringLiteral("beta"));
    // With "Beta" selected a jump would have a valid target, playlist row 1, so row 0 below shows
    // that Enter was ignored and didn't merely fail.
    Jump->lbsongs->setItemIndex(0);
    Jump->search->setFocus();

    QTest::keyClick(Jump->search, Qt::Key_Return);
    QTest::keyClick(Jump->search, Qt::Key_Enter, Qt::KeypadModifier);

    QVERIFY(Jump->isVisible());
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 0);
    QCOMPARE(Jump->search->text(), QStringLiteral("beta"));
}

// Supplies main() with a QApplication. The moc file is included after it because a Q_OBJECT class
// defined in a .cpp file needs its generated code there.
QTEST_MAIN(TestJump)
#include "tst_jump.moc"
