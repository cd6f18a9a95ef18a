// The list view of every list: rows of one height, so a change of the rows costs the same at
// any length, while rows stand, scroll and are hit where a list shows them.

#include "UniformListView.h"

#include "ListBox.h"
#include "Look.h"
#include "PlaylistDelegate.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Rows "row N"; counts every index the view asks for.
class CountingModel : public QAbstractListModel {
public:
    // The tests write this directly only before a view has the model. After that the count changes
    // inside the begin/end calls below, so the view hears of it.
    int rows = 0;
    // Mutable because index() is const and still has to count. A test sets it back to 0 just
    // before the change it measures.
    mutable long asked = 0;

    // A valid parent has no children, which keeps the model a flat list.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows; }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        ++asked;
        return QAbstractListModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("row %1").arg(index.row())) : QVariant();
    }
    // Takes out the one row at the given place, which must lie in 0 to rows - 1. Texts come from
    // row numbers, so the rows after it take over the numbers below theirs: with row 3 gone, the
    // old row 4 reads "row 3".
    void removeFirst(int at)
    {
        beginRemoveRows({}, at, at);
        --rows;
        endRemoveRows();
    }
    // Announces the new rows by first and last number, both included: 100 000 rows added to 200
    // 000 are 200 000 to 299 999. The count must be at least 1, or the last number would come
    // before the first.
    void append(int count)
    {
        beginInsertRows({}, rows, rows + count - 1);
        rows += count;
        endInsertRows();
    }
};

// Answers 13 pixels whatever the font or style, so the expected positions in the tests are plain
// multiples of 13 on every machine.
class FixedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 13};
    }
};

// Paints nothing; keeps where each row was asked to be painted.
class RecordingRows : public FixedRows {
public:
    using FixedRows::FixedRows;
    // Mutable because paint() is const. The rectangles stand in the order of the paint calls, and
    // the list grows until a test clears it.
    mutable QList<QRect> painted;
    void paint(QPainter *, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        painted.append(option.rect);
    }
};

// The view's own answers, reachable from the test.
class View : public UniformListView {
public:
    // The base's cursor actions are protected. As plain ints they can stand in an int column of a
    // test table, and move() casts them back.
    enum : int {
        Up = MoveUp, Down = MoveDown, PageUp = MovePageUp, PageDown = MovePageDown,
        Home = MoveHome, End = MoveEnd, Previous = MovePrevious, Next = MoveNext
    };
    // Returns only the index the view would go to; the current row stays as it is.
    QModelIndex move(int action) { return moveCursor(CursorAction(action), Qt::NoModifier); }
    using UniformListView::setSelection;
};

// A shown view of exactly ten 13-pixel rows over a model of the given length. The model is
// declared before the view, so the view is destroyed first and never outlives the rows it refers
// to.
struct Shown {
    CountingModel model;
    View view;
    explicit Shown(int rows)
    {
        // Set before setModel(), so the view meets the rows as already there and no insert has to
        // be announced.
        model.rows = rows;
        view.setItemDelegate(new FixedRows(&view));
        view.setModel(&model);
        // The frame takes its width at the top and at the bottom. Adding both leaves a viewport of
        // 130 pixels, ten whole rows, on which the scroll positions expected below rest.
        view.resize(200, 13 * 10 + 2 * view.frameWidth());
        view.show();
    }
};

} // namespace

// Qt Test runs these slots in order, and a slot ending in _data fills the table for the test of
// the same name, which runs once for each line of it. Every test builds its own view, so no scroll
// position or selection carries over.
class TestUniformList : public QObject {
    Q_OBJECT

private slots:
    void rowsStandOneHeightApartAndScrollByRows();
    void changesAskForTheShownRowsOnly_data();
    void changesAskForTheShownRowsOnly();
    void cursorMovesStopAtTheEnds_data();
    void cursorMovesStopAtTheEnds();
    void scrollToPlacesTheRow_data();
    void scrollToPlacesTheRow();
    void aRectangleSelectsTheRowsItCrosses_data();
    void aRectangleSelectsTheRowsItCrosses();
    void pointsOutsideTheRowsHitNone();
    void oneRowHeightForGeometryPageAndPaint();
    void theProgramsDelegatesAnswerTheViewsHeight_data();
    void theProgramsDelegatesAnswerTheViewsHeight();
};

void TestUniformList::rowsStandOneHeightApartAndScrollByRows()
{
    Shown s(1000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    QCOMPARE(s.view.rowHeight(), 13);
    QCOMPARE(s.view.visualRect(s.model.index(3, 0)), QRect(0, 39, s.view.viewport()->width(), 13));
    QCOMPARE(s.view.verticalScrollBar()->maximum(), 990); // the last page shows ten rows

    s.view.scrollTo(s.model.index(500, 0));
    QCOMPARE(s.view.verticalScrollBar()->value(), 491); // just into view, at the bottom
    // Row 500 is in the tenth place, since 491 + 9 = 500, and y = 118 is one pixel below that
    // row's top edge.
    QCOMPARE(s.view.indexAt(QPoint(5, 9 * 13 + 1)).row(), 500);
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, QPoint(5, 9 * 13 + 1));
    QCOMPARE(s.view.currentIndex().row(), 500);
    QVERIFY(s.view.selectionModel()->isSelected(s.model.index(500, 0)));

    // Removing rows at the end brings the range in: the last row stays at the bottom.
    s.view.scrollTo(s.model.index(999, 0));
    // Each pass removes the row that is last at that moment: 999 first, 995 at the end, leaving
    // 995 rows and a scroll range up to 985.
    for (int i = 0; i < 5; ++i)
        s.model.removeFirst(s.model.rows - 1);
    // Lets any work the view put off run before the scroll range is read.
    QCoreApplication::processEvents();
    QCOMPARE(s.view.verticalScrollBar()->maximum(), 985);
    QCOMPARE(s.view.indexAt(QPoint(5, 9 * 13 + 1)).row(), 994);
    QVERIFY(!s.view.indexAt(QPoint(5, 10 * 13 + 1)).isValid()); // below the last row
}

void TestUniformList::changesAskForTheShownRowsOnly_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("remove a row") << "remove";
    QTest::newRow("append rows") << "append";
}

void TestUniformList::changesAskForTheShownRowsOnly()
{
    // A view that placed every row again would ask for each of the 200 000.
    QFETCH(QString, change);
    Shown s(200000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.view.scrollTo(s.model.index(100000, 0));
    QCoreApplication::processEvents();
    // Counting starts here, after the first layout and the scroll, so only the cost of the change
    // and the painting after it is measured.
    s.model.asked = 0;
    if (change == QLatin1String("remove"))
        s.model.removeFirst(50000);
    else
        s.model.append(100000);
    QCoreApplication::processEvents();
    // Paints at once, so the requests made for painting the shown rows are in the count too.
    s.view.repaint();
    // The limit leaves ten shown rows many requests each, yet stays far below one request for each
    // row of the list.
    QVERIFY2(s.model.asked < 1000, qPrintable(QString::number(s.model.asked)));
}

void TestUniformList::cursorMovesStopAtTheEnds_data()
{
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("row");
    using V = View;
    QTest::newRow("no current row: the first, for Down") << -1 << int(V::Down) << 0;
    // Without a current row even End goes to the first row, not to 999.
    QTest::newRow("no current row: the first, for End") << -1 << int(V::End) << 0;
    QTest::newRow("Up on the first row") << 0 << int(V::Up) << 0;
    QTest::newRow("PageUp on the first row") << 0 << int(V::PageUp) << 0;
    // A page is 10 - 2 = 8 rows, so 3 - 8 = -5 is held at 0. In the same way 995 + 8 = 1003 is
    // held at 999 further down.
    QTest::newRow("PageUp near the top") << 3 << int(V::PageUp) << 0;
    QTest::newRow("Down on the last row") << 999 << int(V::Down) << 999;
    QTest::newRow("PageDown near the bottom") << 995 << int(V::PageDown) << 999;
    QTest::newRow("PageDown on the last row") << 999 << int(V::PageDown) << 999;
    // Ten rows show; a page is the rows that show at least half, less two.
    QTest::newRow("PageDown in the middle") << 500 << int(V::PageDown) << 508;
    QTest::newRow("PageUp in the middle") << 500 << int(V::PageUp) << 492;
    QTest::newRow("Home") << 500 << int(V::Home) << 0;
    QTest::newRow("End") << 500 << int(V::End) << 999;
    QTest::newRow("Previous") << 500 << int(V::Previous) << 499;
    QTest::newRow("Next") << 500 << int(V::Next) << 501;
}

void TestUniformList::cursorMovesStopAtTheEnds()
{
    QFETCH(int, current);
    QFETCH(int, action);
    Shown s(1000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    // Gaining the focus made row 0 current: set the row asked for, or none.
    s.view.selectionModel()->setCurrentIndex(current >= 0 ? s.model.index(current, 0) : QModelIndex(),
                                             QItemSelectionModel::NoUpdate);
    const QModelIndex to = s.view.move(action);
    QVERIFY(to.isValid());
    // Compares with the "row" column of the present table line.
    QTEST(to.row(), "row");

    // An empty list has no row to go to, so each action in the table must give an invalid index.
    Shown none(0);
    QVERIFY(!none.view.move(action).isValid());
}

void TestUniformList::scrollToPlacesTheRow_data()
{
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top"); // the top row after; rows 100 to 109 show before
    using V = QAbstractItemView;
    QTest::newRow("shown already: stays") << int(V::EnsureVisible) << 105 << 100;
    QTest::newRow("above: at the top") << int(V::EnsureVisible) << 50 << 50;
    QTest::newRow("below: at the bottom") << int(V::EnsureVisible) << 200 << 191;
    QTest::newRow("at the top") << int(V::PositionAtTop) << 300 << 300;
    QTest::newRow("at the bottom") << int(V::PositionAtBottom) << 300 << 291;
    // Row 300 lands in the sixth of the ten places, with five rows above it and four below.
    QTest::newRow("at the centre") << int(V::PositionAtCenter) << 300 << 295;
    // Row 995 at the top would need a scroll value of 995, but the range ends at 1000 - 10 = 990,
    // so the row stands in the sixth place instead.
    QTest::newRow("at the top, past the last page") << int(V::PositionAtTop) << 995 << 990;
    // Row 3 at the bottom would need the top row 3 - 9 = -6, which is held at 0.
    QTest::newRow("at the bottom, before the first page") << int(V::PositionAtBottom) << 3 << 0;
    QTest::newRow("the last row") << int(V::EnsureVisible) << 999 << 990;
}

void TestUniformList::scrollToPlacesTheRow()
{
    QFETCH(int, hint);
    QFETCH(int, row);
    QFETCH(int, top);
    Shown s(1000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    // Starts each line from rows 100 to 109, so that rows above, among and below the shown ones
    // can be asked for.
    s.view.scrollTo(s.model.index(100, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(s.view.verticalScrollBar()->value(), 100);
    s.view.scrollTo(s.model.index(row, 0), QAbstractItemView::ScrollHint(hint));
    QCOMPARE(s.view.verticalScrollBar()->value(), top);
    QCOMPARE(s.view.indexAt(QPoint(5, 1)).row(), top);
    // Ties the scroll value to the geometry: row 200 with 191 at the top stands at 9 * 13 = 117.
    QCOMPARE(s.view.visualRect(s.model.index(row, 0)).top(), (row - top) * 13);
}

void TestUniformList::aRectangleSelectsTheRowsItCrosses_data()
{
    QTest::addColumn<int>("top");   // the top row shown
    QTest::addColumn<QRect>("rect"); // in the viewport
    QTest::addColumn<int>("first"); // -1: nothing selected
    QTest::addColumn<int>("last");
    QTest::newRow("three rows") << 100 << QRect(QPoint(5, 2 * 13 + 1), QPoint(5, 4 * 13 + 1)) << 102 << 104;
    // The same two corners swapped, so the rectangle's bottom lies above its top. The rows
    // selected must not depend on the direction of the drag.
    QTest::newRow("drawn upwards") << 100 << QRect(QPoint(5, 4 * 13 + 1), QPoint(5, 2 * 13 + 1)) << 102 << 104;
    // Heights above the viewport count downwards in whole rows: y = -20 lies in the second row
    // above the top one, so 100 - 2 = 98. Division that rounds towards zero would give 99.
    QTest::newRow("from above the viewport") << 100 << QRect(QPoint(5, -20), QPoint(5, 5)) << 98 << 100;
    QTest::newRow("rows scrolled away above") << 100 << QRect(QPoint(5, -30), QPoint(5, -1)) << 97 << 99;
    // y = 300 would be row 990 + 23 = 1013, so the selection has to end at the last row, 999.
    QTest::newRow("past the last row") << 990 << QRect(QPoint(5, 8 * 13), QPoint(5, 300)) << 998 << 999;
    QTest::newRow("wholly above the rows") << 0 << QRect(QPoint(5, -30), QPoint(5, -2)) << -1 << -1;
    // y = 12 is still row 0, as row 1 begins at 13. A rectangle one pixel high must not reach into
    // the next row.
    QTest::newRow("one row's last pixel line") << 0 << QRect(5, 12, 1, 1) << 0 << 0;
}

void TestUniformList::aRectangleSelectsTheRowsItCrosses()
{
    QFETCH(int, top);
    QFETCH(QRect, rect);
    QFETCH(int, first);
    QFETCH(int, last);
    Shown s(1000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.view.scrollTo(s.model.index(top, 0), QAbstractItemView::PositionAtTop);
    s.view.selectionModel()->select(s.model.index(7, 0), QItemSelectionModel::Select); // to be replaced
    s.view.setSelection(rect, QItemSelectionModel::ClearAndSelect);
    QList<int> rows;
    for (const QModelIndex &index : s.view.selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model promises no order by row, so the rows are sorted before they are
    // compared.
    std::sort(rows.begin(), rows.end());
    QList<int> expected;
    // With first at -1 the loop does not run and the expected list stays empty, which also
    // requires that row 7 was cleared.
    for (int row = first; first >= 0 && row <= last; ++row)
        expected.append(row);
    QCOMPARE(rows, expected);

    // A drag of the mouse, which the view's base turns into such rectangles, with the rows
    // scrolled under the pointer on the way: the row pressed stays the anchor.
    if (first < 0)
        return;
    s.view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    s.view.selectionModel()->clear();
    // A press or move has to land inside the viewport, so both ends are brought into it: y = 300
    // becomes 129, the last pixel line.
    const QPoint from(5, qMax(0, rect.top())), to(5, qBound(0, rect.bottom(), s.view.viewport()->height() - 1));
    QScrollBar *bar = s.view.verticalScrollBar();
    // Taken before the scroll below, since the same point stands for another row afterwards.
    const int pressed = bar->value() + from.y() / 13;
    QTest::mousePress(s.view.viewport(), Qt::LeftButton, {}, from);
    bar->setValue(bar->value() + 3);
    // Reads the bar again because it may not have moved by three: at 990 it is at its end already.
    // For "three rows" the press is on 100 + 2 = 102 and the pointer ends on 103 + 4 = 107, so 102
    // to 107 are expected.
    const int reached = qMin(999, bar->value() + to.y() / 13);
    // The move is built by hand so that it names the left button as held; the view takes a move
    // for a drag only then.
    QMouseEvent move(QEvent::MouseMove, to, s.view.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s.view.viewport(), &move);
    QTest::mouseRelease(s.view.viewport(), Qt::LeftButton, {}, to);
    rows.clear();
    for (const QModelIndex &index : s.view.selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    expected.clear();
    // Either end may be the lower one. Drawn upwards, the press is on 104 and the scroll brings
    // row 105 under the pointer, so the range runs down the list after all.
    for (int row = qMin(pressed, reached); row <= qMax(pressed, reached); ++row)
        expected.append(row);
    QCOMPARE(rows, expected);
}

void TestUniformList::pointsOutsideTheRowsHitNone()
{
    Shown s(1000);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.view.scrollTo(s.model.index(100, 0), QAbstractItemView::PositionAtTop);
    const int width = s.view.viewport()->width();
    QCOMPARE(s.view.indexAt(QPoint(0, 0)).row(), 100);
    // The last pixel of the viewport, at y = 129, still belongs to the tenth row.
    QCOMPARE(s.view.indexAt(QPoint(width - 1, 9 * 13 + 12)).row(), 109);
    QVERIFY(!s.view.indexAt(QPoint(-1, 5)).isValid());
    QVERIFY(!s.view.indexAt(QPoint(width, 5)).isValid());
    // A point above the viewport hits nothing even though row 99 would stand there;
    // setSelection(), in contrast, does count such rows.
    QVERIFY(!s.view.indexAt(QPoint(5, -1)).isValid());
    // A row scrolled away stands where it would be; an index of no row of this view has no place.
    QCOMPARE(s.view.visualRect(s.model.index(99, 0)), QRect(0, -13, width, 13));
    QCOMPARE(s.view.visualRect(QModelIndex()), QRect());
    // An index can be valid and have a row number this view also has, and still belong to another
    // model. It must get an empty rectangle, not the place of row 1 here.
    CountingModel other;
    other.rows = 5;
    QCOMPARE(s.view.visualRect(other.index(1, 0)), QRect());
}

void TestUniformList::oneRowHeightForGeometryPageAndPaint()
{
    // The delegate's own size hint says 13: the view's height is the one that holds.
    Shown s(1000);
    auto *rows = new RecordingRows(&s.view);
    s.view.setItemDelegate(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    QCOMPARE(s.view.rowHeight(), 13);
    // From here the view's height and the delegate's hint differ, so whatever still went by the
    // hint would be 7 pixels off for each row.
    s.view.setRowHeight(20);
    QCOMPARE(s.view.rowHeight(), 20);
    const int width = s.view.viewport()->width();
    QCOMPARE(s.view.visualRect(s.model.index(3, 0)), QRect(0, 60, width, 20));
    QCOMPARE(s.view.indexAt(QPoint(5, 41)).row(), 2);
    QScrollBar *bar = s.view.verticalScrollBar();
    // 130 / 20 is 6 in whole numbers: a seventh row shows only half and does not count towards the
    // page.
    QCOMPARE(bar->pageStep(), 130 / 20);
    QCOMPARE(bar->maximum(), 1000 - 130 / 20);
    s.view.scrollTo(s.model.index(500, 0));
    // Gives 495, so row 500 is the sixth row shown, at y = 100 to 119, and wholly in view.
    QCOMPARE(bar->value(), 500 - 130 / 20 + 1);
    // Drops what was painted before, at the old height or scroll position, so the list holds only
    // the repaint that follows.
    rows->painted.clear();
    s.view.viewport()->repaint();
    QVERIFY(!rows->painted.isEmpty());
    // The i-th paint call must be for the i-th place from the top, with the full height of 20 even
    // where the viewport cuts a row off.
    for (int i = 0; i < rows->painted.size(); ++i)
        QCOMPARE(rows->painted.at(i), QRect(0, i * 20, width, 20));
    s.view.setRowHeight(0); // never less than a pixel
    QCOMPARE(s.view.rowHeight(), 1);
}

void TestUniformList::theProgramsDelegatesAnswerTheViewsHeight_data()
{
    QTest::addColumn<bool>("playlist");
    QTest::newRow("a list box's rows") << false;
    QTest::newRow("the playlist's rows") << true;
}

// The program's own delegates must report the height their view uses, and not one measured from
// the font.
void TestUniformList::theProgramsDelegatesAnswerTheViewsHeight()
{
    QFETCH(bool, playlist);
    ListBox list;
    list.setLimeOnBlack(QStringLiteral("Tahoma"), 24); // a font far taller than a row
    if (playlist)
        list.setItemDelegate(new PlaylistDelegate(&list, [] { return 0; }));
    // The second row is needed: its top edge is exactly one row height, so it shows the height the
    // view really lays out with.
    list.items().append(QStringList{QStringLiteral("one"), QStringLiteral("two")});
    list.resize(200, 100);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Asks the delegate directly, with the big font in the option and a rectangle one pixel high,
    // so an answer taken from either of them would not match.
    const auto hinted = [&list] {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.font = list.font();
        option.rect = QRect(0, 0, list.viewport()->width(), 1);
        return list.itemDelegate()->sizeHint(option, list.items().index(1)).height();
    };
    QCOMPARE(list.rowHeight(), Look::kRowHeight);
    QCOMPARE(hinted(), Look::kRowHeight);
    QCOMPARE(list.visualRect(list.items().index(1)).top(), Look::kRowHeight);
    // A second height shows that the delegate follows the view's present value and does not hold
    // on to the constant.
    list.setRowHeight(17);
    QCOMPARE(hinted(), 17);
    QCOMPARE(list.visualRect(list.items().index(1)).top(), 17);
}

// Makes the QApplication that widgets need. The moc file has to be included after the class, as
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestUniformList)
#include "tst_uniformlist.moc"
