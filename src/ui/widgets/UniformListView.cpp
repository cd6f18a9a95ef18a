/*
 * Draws, hit-tests and scrolls a list by arithmetic on two numbers: the row height and the
 * vertical bar's value, which is the number of the top row. Changes of rows or height schedule a
 * layout, in which updateGeometries() fits the bar's range to the row count; code that turns
 * points into rows runs a pending layout first. For accessibility, the model's signals bracket
 * each change: rowsChanging() silences selection and focus events, and rowsChanged() lifts that
 * and queues one focus report to the event loop. In between changes, selection and current-row
 * handlers report directly.
 */
#include "UniformListView.h"

#include "Look.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

UniformListView::UniformListView(QWidget *parent) : QAbstractItemView(parent), m_rowHeight(Look::kRowHeight)
{
    setSelectionMode(SingleSelection);
    setVerticalScrollMode(ScrollPerItem);
}

void UniformListView::setRowHeight(int height)
{
    // rowsPerPage(), indexAt(), moveCursor() and others divide by this, so it must not be 0.
    m_rowHeight = qMax(1, height);
    scheduleDelayedItemsLayout();
}

void UniformListView::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // Connected after the base's setModel(), so the base's own slots for these signals run before
    // these do; rowsAboutToBeRemoved() has to allow for that.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &UniformListView::rowsChanging);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &UniformListView::rowsChanging);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &UniformListView::rowsChanging);
    connect(model, &QAbstractItemModel::rowsInserted, this, &UniformListView::rowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &UniformListView::rowsChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &UniformListView::rowsChanged);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &UniformListView::rowsChanging);
    connect(model, &QAbstractItemModel::modelReset, this, &UniformListView::rowsChanged);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &UniformListView::rowsChanging);
    connect(model, &QAbstractItemModel::layoutChanged, this, &UniformListView::rowsChanged);
}

int UniformListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::rowsPerPage() const
{
    // Rows cut off at the bottom don't count: 110 pixels of 20-pixel rows give 5. The minimum of 1
    // keeps paging and the bar's range working in a viewport lower than a row.
    return qMax(1, viewport()->height() / m_rowHeight);
}

int UniformListView::verticalOffset() const
{
    return topRow() * m_rowHeight;
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return {};
    // A pending layout can shrink the bar's range and so move the top row; it must run before
    // topRow() is read.
    const_cast<UniformListView *>(this)->executeDelayedItemsLayout();
    // Rows scrolled out still get a rectangle, outside the viewport: with top row 5 and 20-pixel
    // rows, row 3 stands at y = -40.
    return {0, (index.row() - topRow()) * m_rowHeight, viewport()->width(), m_rowHeight};
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    const_cast<UniformListView *>(this)->executeDelayedItemsLayout();
    // Division rounds towards zero, so without the test a y of -5 would hit the top row.
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = qint64(topRow()) + point.y() / m_rowHeight;
    if (row >= rowCount())
        return {};
    return model()->index(int(row), modelColumn(), rootIndex());
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    // Brings the bar's range up to date, or setValue() below could clamp to the old one and miss
    // rows just added.
    executeDelayedItemsLayout();
    const int row = index.row();
    const int page = rowsPerPage();
    int top = topRow();
    switch (hint) {
    // Moves as little as possible: with top 10 and a page of 5, row 17 gives top 13, which shows
    // rows 13 to 17, while row 12 moves nothing.
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        break;
    case PositionAtTop: top = row; break;
    case PositionAtBottom: top = row - page + 1; break;
    case PositionAtCenter: top = row - page / 2; break;
    }
    verticalScrollBar()->setValue(top); // clamped to the range
}

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) // as QListView: the first row, whatever the key
        return model()->index(0, modelColumn(), rootIndex());
    const int row = current.row();
    // A page moves the current row by the rows that show at least half, less two.
    const int page = qMax(1, (viewport()->height() - m_rowHeight + m_rowHeight / 2) / m_rowHeight - 1);
    // For the page above, a 110-pixel viewport and 20-pixel rows give (110 - 20 + 10) / 20 - 1 =
    // 4: five whole rows and one half row, less two.
    int target = row;
    switch (cursorAction) {
    case MoveUp: case MoveLeft: case MovePrevious: target = row - 1; break;
    case MoveDown: case MoveRight: case MoveNext: target = row + 1; break;
    case MovePageUp: target = row - page; break;
    case MovePageDown: target = row + page; break;
    case MoveHome: target = 0; break;
    case MoveEnd: target = rows - 1; break;
    }
    // A step past either end stays on the end row: up from row 0 asks for -1 and gets 0.
    return model()->index(qBound(0, target, rows - 1), modelColumn(), rootIndex());
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const QRect r = rect.normalized();
    const int rows = rowCount();
    // Above the viewport lie the rows scrolled away: a drag that scrolled keeps its anchor there.
    const auto rowAt = [this](int y) {
        // Above the viewport the division rounds away from zero, since y = -1 already belongs to
        // the row before the top one: with 20-pixel rows, -1 gives topRow() - 1 and -21 gives
        // topRow() - 2.
        return qint64(topRow()) + (y >= 0 ? y / m_rowHeight : -((qint64(-y) + m_rowHeight - 1) / m_rowHeight));
    };
    const qint64 first = qMax<qint64>(0, rowAt(r.top()));
    const qint64 last = qMin<qint64>(rows - 1, rowAt(r.bottom()));
    // Stays empty when the rectangle touches no row, but is still passed on, so that a command
    // that clears takes effect on the blank space below the last row.
    QItemSelection selection;
    if (first <= last)
        selection.select(model()->index(int(first), modelColumn(), rootIndex()),
                         model()->index(int(last), modelColumn(), rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int top = topRow();
    // One row beyond the whole ones, to include a row that is cut off at the bottom edge.
    const int bottom = top + rowsPerPage();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        // Cutting each range to the visible rows keeps the region to one rectangle per range,
        // however many rows are selected.
        const int first = qMax(range.top(), top);
        const int last = qMin(range.bottom(), bottom);
        if (first <= last)
            region += QRect(0, (first - top) * m_rowHeight, viewport()->width(), (last - first + 1) * m_rowHeight);
    }
    return region;
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // One option serves every row; each pass starts again from this saved state, or one row's
    // selected or disabled flags would carry over to the next.
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QRect area = event->rect();
    const int top = topRow();
    // Only rows that the exposed area touches are painted: top row 10, 20-pixel rows and an area
    // from y 30 to 65 give rows 11 to 13.
    const int first = top + qMax(0, area.top()) / m_rowHeight;
    const int last = qMin(rowCount() - 1, top + area.bottom() / m_rowHeight);
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // An invalid index equals no row's, so no row is drawn as hovered while the pointer is
    // elsewhere.
    const QModelIndex hover = viewport()->underMouse() ? indexAt(cursor) : QModelIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            // Set for every row, enabled ones too, because the palette is shared between passes.
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void UniformListView::scrollContentsBy(int, int)
{
    // The distances arrive in the bar's units, which are rows and not pixels, so the whole
    // viewport is repainted instead of being shifted by them.
    viewport()->update();
}

void UniformListView::updateGeometries()
{
    const int page = rowsPerPage();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(page);
    // The last value still fills the page: 100 rows at 5 a page end at 95, showing rows 95 to 99.
    // If rows are gone, setRange() also pulls the current value back into the range.
    bar->setRange(0, qMax(0, rowCount() - page));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Scheduling lets a burst of insertions share one layout.
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The model's signal also reaches rowsChanging() through setModel()'s connection, but only
    // after this slot; the second call just sets the flag again.
    rowsChanging(); // before the view moves the current row and a subclass the selection
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void UniformListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // Either the current row or the selection may change last, so both handlers call tellFocus(),
    // and m_toldRow keeps the second call from repeating a row.
    tellFocus(false);
}

void UniformListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (m_rowsChanging)
        return; // numbers from before the change; the focus is told when it is over
    tellRows(QAccessible::SelectionRemove, deselected);
    tellRows(QAccessible::SelectionAdd, selected);
    tellFocus(false);
}

void UniformListView::focusInEvent(QFocusEvent *event)
{
    QAbstractItemView::focusInEvent(event);
    if (!QAccessible::isActive())
        return;
    // The list's own focus news follows this handler; the row's must come after it to stand.
    m_toldRow = -1;
    // If the focus has moved away before this runs, tellFocus() sends nothing.
    QMetaObject::invokeMethod(this, [this] { tellFocus(true); }, Qt::QueuedConnection);
}

int UniformListView::focusedRow() const
{
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || !selectionModel() || !selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void UniformListView::tellFocus(bool again)
{
    if (!QAccessible::isActive() || m_rowsChanging || m_focusPending || !hasFocus())
        return;
    // On its way to a row, a click or a key makes it current before selecting it: only a row
    // that is both is told, and the list itself only once a change of the rows has left none.
    const int row = focusedRow();
    // Returning on -1 leaves m_toldRow alone: if it is 4 and the selection is briefly elsewhere,
    // coming back to row 4 is not told again.
    if (row < 0 || (row == m_toldRow && !again))
        return;
    m_toldRow = row;
    tellRow(QAccessible::Focus, row);
}

void UniformListView::rowsChanging()
{
    // A flag and not a counter: a removal sets it twice, but rowsChanged() comes once and must
    // clear it.
    m_rowsChanging = true;
}

void UniformListView::rowsChanged()
{
    m_rowsChanging = false;
    // A report already queued covers this change too, so several changes in a row end in one
    // report.
    if (m_focusPending || !QAccessible::isActive())
        return;
    // Whoever changed the rows may set the selection next, in the same handler: tell the focus
    // once that is done, as a new row even where its number is the one told before.
    m_focusPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Must be cleared first, since tellFocus() does nothing while it is set.
            m_focusPending = false;
            const int before = m_toldRow;
            m_toldRow = -1;
            tellFocus(true);
            // No row was told now, though one was before: if row 4 was told and the removal left
            // nothing selected, the focus passes to the list itself. The event names no child and
            // so means the whole widget.
            if (m_toldRow < 0 && before >= 0 && hasFocus()) {
                QAccessibleEvent news(this, QAccessible::Focus);
                QAccessible::updateAccessibility(&news);
            }
        },
        Qt::QueuedConnection);
}

void UniformListView::tellRows(int event, const QItemSelection &rows)
{
    for (const QItemSelectionRange &range : rows) {
        // Ranges that don't include the shown column say nothing about the rows on view.
        if (range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            tellRow(event, row);
    }
}

void UniformListView::tellRow(int event, int row)
{
    // Numbers outside the present row count are dropped, as they would name a child the list
    // doesn't have.
    if (!QAccessible::isActive() || row < 0 || row >= rowCount())
        return;
    QAccessibleEvent news(this, QAccessible::Event(event));
    news.setChild(row);
    QAccessible::updateAccessibility(&news);
}
