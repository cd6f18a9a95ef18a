// The list widget every window uses: programmatic selection, keyboard selection, type-ahead,
// a selection that only the program empties, double-clicks anywhere.
#include "ListBox.h"
#include "TextFit.h"
#include "errors.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A shown list of ten rows with the focus, as the user meets it.
struct TenRows {
    // The rows go in before the list is shown, and show() alone does not guarantee an exposed
    // window, so a test using this struct still calls qWaitForWindowExposed before it sends keys.
    TenRows()
    {
        for (int i = 0; i < 10; ++i)
            list.items().append(QStringLiteral("row %1").arg(i));
        list.resize(200, 70); // five rows of 13 show: a page is shorter than the list
        list.show();
        list.setFocus();
    }
    // The view's current row without a selection; -1 leaves no current row at all.
    void unselectedWithCurrent(int row)
    {
        // clear() drops the current index along with the selection, which clearSelection() would
        // leave in place. That is what makes the -1 case possible.
        list.selectionModel()->clear();
        // NoUpdate moves the current index without touching the selection. With a selecting flag
        // the row would be selected and the list would no longer be in the state under test.
        if (row >= 0)
            list.selectionModel()->setCurrentIndex(list.items().index(row), QItemSelectionModel::NoUpdate);
    }
    ListBox list;
};

} // namespace

// Each test builds its own ListBox, so no selection or type-ahead text carries over. Qt Test pairs
// a slot with the slot of the same name plus "_data" and runs it once for each row defined there.
class TestListBox : public QObject {
    Q_OBJECT

private slots:
    void setItemIndexSelectsWithoutSignals()
    {
        ListBox list;
        list.items().append(QStringList{"a", "b", "c"});
        // The spies are attached before the first setItemIndex, so the zero counts at the end
        // cover all three calls: a valid row, -1, and a row past the end.
        QSignalSpy keys(&list, &ListBox::keyDown);
        QSignalSpy dbl(&list, &ListBox::dblClicked);
        list.setItemIndex(2);
        QCOMPARE(list.itemIndex(), 2);
        QCOMPARE(list.selectedText(), QStringLiteral("c"));
        list.setItemIndex(-1);
        QCOMPARE(list.itemIndex(), -1);
        list.setItemIndex(7); // no such row: nothing selected
        QCOMPARE(list.itemIndex(), -1);
        QCOMPARE(keys.count(), 0);
        QCOMPARE(dbl.count(), 0);
    }

    // Reading the text without a selection has to raise an error rather than return an empty
    // string, which could be mistaken for an empty row.
    void selectedTextWithoutSelectionIsTheIndexError()
    {
        ListBox list;
        list.items().append("only");
        try {
            list.selectedText();
            // Reached only if selectedText() returned normally.
            QFAIL("no error raised");
        } catch (const ListIndexError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (-1)"));
        }
    }

    // With a single row, Down has nowhere to move the current index. The key must therefore select
    // the row the index already stands on, or the user could not select the only result from the
    // keyboard.
    void firstArrowSelectsTheCurrentRowOfAnUnselectedList()
    {
        ListBox list;
        list.items().append("one result");
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
        // On a selectable view setCurrentIndex also selects the row, which is why the selection is
        // cleared separately afterwards.
        list.setCurrentIndex(list.items().index(0));
        list.selectionModel()->clearSelection(); // current row stays, as after tabbing in
        QCOMPARE(list.itemIndex(), -1);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.itemIndex(), 0);
        QTest::keyClick(&list, Qt::Key_Down); // already on the last row
        QCOMPARE(list.itemIndex(), 0);
    }

    void navigationKeysSelectOnAnUnselectedList_data();
    void navigationKeysSelectOnAnUnselectedList();
    void arrowsAndPageKeysMoveTheSelection_data();
    void arrowsAndPageKeysMoveTheSelection();
    void userInputNeverEmptiesTheSelection_data();
    void userInputNeverEmptiesTheSelection();
    void doubleClickAnywhereRunsTheHandler_data();
    void doubleClickAnywhereRunsTheHandler();
    void longTextsAreCutOnlyPastTheRow_data();
    void longTextsAreCutOnlyPastTheRow();

    // Checks the order of two effects of one key press: the keyDown signal first, then the list's
    // own type-ahead. A handler that reads itemIndex() therefore gets the row the user was on when
    // pressing the key.
    void keyDownComesBeforeTheListsOwnHandling()
    {
        ListBox list;
        list.items().append(QStringList{"Alpha", "Beta", "beta two"});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // -2 is neither a row nor the -1 of an empty selection, so a handler that did not run
        // cannot pass for one that did.
        int seenSelection = -2;
        // Only B is recorded. The later keys also emit keyDown, but they leave the value seen at
        // the first press alone.
        connect(&list, &ListBox::keyDown, &list, [&](int key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_B)
                seenSelection = list.itemIndex();
        });
        list.setItemIndex(0);
        QTest::keyClick(&list, Qt::Key_B, Qt::ShiftModifier);
        QCOMPARE(seenSelection, 0);    // the handler saw the selection before type-ahead
        QCOMPARE(list.itemIndex(), 1); // then type-ahead moved to the first "b..." title
        // The typed letters add up to a prefix, compared without regard to case. "be", "bet" and
        // "beta" still fit row 1, so the selection has no reason to move until the space rules out
        // "Beta".
        QTest::keyClick(&list, Qt::Key_E);
        QTest::keyClick(&list, Qt::Key_T);
        QTest::keyClick(&list, Qt::Key_A);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(list.itemIndex(), 2); // "beta " matches only "beta two"
        // Row 2 also starts with "beta", so a search that began at the selected row would stay
        // there. Landing on row 1 shows that the shortened prefix is looked up from the top.
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(list.itemIndex(), 1); // back to "beta": the first match from the top
    }
};

// The rows fall into two groups. Home and End go to their end of the list whatever the current row
// is, while an arrow only selects the current row: Up on row 4 gives 4, not 3.
void TestListBox::navigationKeysSelectOnAnUnselectedList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("current"); // the view's current row; -1 for none
    QTest::addColumn<int>("selected");
    // clang-format off
    QTest::newRow("Home on current row 0") << int(Qt::Key_Home) << 0 << 0 << 0;
    QTest::newRow("Ctrl+Home on current row 0") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 0 << 0;
    QTest::newRow("PgUp on current row 0") << int(Qt::Key_PageUp) << 0 << 0 << 0;
    QTest::newRow("Home from row 6") << int(Qt::Key_Home) << 0 << 6 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 0 << 9;
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << 0 << 9;
    QTest::newRow("Up selects the current row") << int(Qt::Key_Up) << 0 << 4 << 4;
    QTest::newRow("Left selects the current row") << int(Qt::Key_Left) << 0 << 4 << 4;
    QTest::newRow("Right selects the current row") << int(Qt::Key_Right) << 0 << 4 << 4;
    // Without a current row there is nothing for a key to start from: Home and Down must take row
    // 0 and End row 9.
    QTest::newRow("Home, no current row") << int(Qt::Key_Home) << 0 << -1 << 0;
    QTest::newRow("End, no current row") << int(Qt::Key_End) << 0 << -1 << 9;
    QTest::newRow("Down, no current row") << int(Qt::Key_Down) << 0 << -1 << 0;
    // clang-format on
}

void TestListBox::navigationKeysSelectOnAnUnselectedList()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, current);
    TenRows t;
    QVERIFY(QTest::qWaitForWindowExposed(&t.list));
    // Done after the window is exposed, so it overwrites whatever showing and focusing the list
    // did to the current row.
    t.unselectedWithCurrent(current);
    // Confirms the starting state; otherwise a row that was already selected could make the key
    // look as if it had worked.
    QCOMPARE(t.list.itemIndex(), -1);
    QTest::keyClick(&t.list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(t.list.itemIndex(), "selected");
    // itemIndex() reports one row only, so the count is checked as well: a key that added a row to
    // the selection would fail here.
    QCOMPARE(t.list.selectionModel()->selectedIndexes().size(), 1);
}

void TestListBox::arrowsAndPageKeysMoveTheSelection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Left acts as Up") << int(Qt::Key_Left) << 0 << 5 << 4;
    QTest::newRow("Right acts as Down") << int(Qt::Key_Right) << 0 << 5 << 6;
    // The ends do not wrap: Left on row 0 stays at 0 and Right on row 9 stays at 9.
    QTest::newRow("Left on the first row") << int(Qt::Key_Left) << 0 << 0 << 0;
    QTest::newRow("Right on the last row") << int(Qt::Key_Right) << 0 << 9 << 9;
    // In an extended-selection view Ctrl with an arrow moves only the current index, and Shift
    // stretches the selection. Here both must act like the plain arrow and carry the single
    // selection one row.
    QTest::newRow("Ctrl+Down moves the selection, not only the current row")
        << int(Qt::Key_Down) << int(Qt::ControlModifier) << 5 << 6;
    QTest::newRow("Shift+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 5 << 4;
}

void TestListBox::arrowsAndPageKeysMoveTheSelection()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    TenRows t;
    QVERIFY(QTest::qWaitForWindowExposed(&t.list));
    t.list.setItemIndex(from);
    QTest::keyClick(&t.list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(t.list.itemIndex(), "to");
}

// The strings choose a branch in the test by exact comparison. One that matches no branch runs the
// drag, so a new input needs a branch of its own.
void TestListBox::userInputNeverEmptiesTheSelection_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("Ctrl+Space") << "ctrl+space";
    QTest::newRow("Ctrl+click on the selected row") << "ctrl+click";
    QTest::newRow("click below the last row") << "click below";
    QTest::newRow("Ctrl+click below the last row") << "ctrl+click below";
    QTest::newRow("drag from the row to below the last row") << "drag below";
}

void TestListBox::userInputNeverEmptiesTheSelection()
{
    QFETCH(QString, input);
    ListBox list;
    list.items().append(QStringList{"a", "b", "c"});
    // Tall enough to leave empty space under three rows, which the inputs below the last row need.
    list.resize(200, 120);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setFocus();
    list.setItemIndex(1);
    const QPoint onRow = list.visualRect(list.items().index(1)).center();
    const QPoint below(10, list.viewport()->height() - 5);
    // Guards the geometry: if a larger row height put a row under this point, the "below" cases
    // would click on a row and prove nothing.
    QVERIFY(!list.indexAt(below).isValid());

    if (input == "ctrl+space") {
        QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    } else if (input == "ctrl+click") {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, onRow);
    } else if (input == "click below") {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    } else if (input == "ctrl+click below") {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, below);
    } else {
        // The button goes down on the selected row and comes up over empty space, so neither the
        // move nor the release may clear what the press left selected.
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, onRow);
        QTest::mouseMove(list.viewport(), below);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, below);
    }
    QCOMPARE(list.itemIndex(), 1);
    QCOMPARE(list.selectedText(), QStringLiteral("b"));

    // The program still empties it.
    list.setItemIndex(-1);
    QCOMPARE(list.itemIndex(), -1);
}

void TestListBox::doubleClickAnywhereRunsTheHandler_data()
{
    QTest::addColumn<bool>("onRow");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("on row 2") << true << 0 << 2;
    QTest::newRow("below the last row, row 1 selected") << false << 1 << 1;
    // The handler must run even with nothing selected, and the double-click must not invent a
    // selection.
    QTest::newRow("below the last row, nothing selected") << false << -1 << -1;
}

void TestListBox::doubleClickAnywhereRunsTheHandler()
{
    QFETCH(bool, onRow);
    QFETCH(int, selectedBefore);
    ListBox list;
    list.items().append(QStringList{"a", "b", "c"});
    list.resize(200, 120);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setItemIndex(selectedBefore);
    // The last data row expects the handler to read -1, so the starting value has to differ from
    // -1 for a missing call to show.
    int seen = -2;
    connect(&list, &ListBox::dblClicked, &list, [&] { seen = list.itemIndex(); });
    const QPoint at = onRow ? list.visualRect(list.items().index(2)).center()
                            : QPoint(10, list.viewport()->height() - 5);
    // An item view takes mouse input through its viewport, and both points are in viewport
    // coordinates.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QFETCH(int, selectedAfter);
    QCOMPARE(seen, selectedAfter); // the handler ran, and read the selection as it now is
    QCOMPARE(list.itemIndex(), selectedAfter);
}

void TestListBox::longTextsAreCutOnlyPastTheRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole"); // given back as it is
    const QString w(QLatin1Char('W'));
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two UTF-16 units
    // A thousand W's are far wider than 375 pixels, yet the text is expected back whole: length
    // alone decides that a short text is not worth cutting.
    QTest::newRow("short") << w.repeated(1000) << 375 << true;
    QTest::newRow("long, narrow row") << w.repeated(3'000'000) << 375 << false;
    QTest::newRow("long, wide row") << w.repeated(3'000'000) << 5000 << false;
    QTest::newRow("long, never wider than the row") << w.repeated(2000) << 1'000'000 << true;
    // The leading "a" shifts the pairs to odd positions: units 1 and 2, 3 and 4, and so on. A cut
    // at any even length, such as 4, would end on the first half of a pair.
    QTest::newRow("pairs across every cut") << QString(QLatin1Char('a')) + clef.repeated(100'000)
                                            << 375 << false;
    // The visible W comes after a million marks without width, so measuring alone would not find a
    // place to cut until the very end.
    QTest::newRow("zero-width marks") << QString(QChar(0x200B)).repeated(1'000'000) + w
                                      << 375 << false;
}

void TestListBox::longTextsAreCutOnlyPastTheRow()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, whole);
    ListBox list;
    // Sets the font before the metrics are taken from it, so the widths are measured in the font
    // the list then has.
    list.setLimeOnBlack(QStringLiteral("Tahoma"), 8);
    const QFontMetrics metrics(list.font());
    const QString shown = visibleText(text, metrics, width);
    // The result must be a plain prefix, with no ellipsis or other character added. Together with
    // equal sizes, this proves the whole text came back unchanged.
    QVERIFY(text.startsWith(shown));
    if (whole) {
        QCOMPARE(shown.size(), text.size());
        return;
    }
    QVERIFY(shown.size() < text.size());
    QVERIFY(!shown.back().isHighSurrogate()); // no character split
    // Whatever follows the cut starts outside the row, unless nothing before it had width.
    const int advance = metrics.horizontalAdvance(shown);
    // A prefix of nothing but zero-width marks has no advance that could exceed 375, so it passes
    // by its length: at least 65536 of the text's 1,000,001 units.
    QVERIFY2(advance > width || shown.size() >= 65536, qPrintable(QString::number(advance)));
}

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
