#include "AccessibleList.h"

#include "OutsidePress.h"
#include "UniformListView.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

QModelIndex indexOfRow(const UniformListView *view, int row)
{
    if (!view || !view->model() || row < 0)
        return {};
    return view->model()->index(row, view->modelColumn(), view->rootIndex());
}

int rowsOf(const UniformListView *view)
{
    return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

// What a click on the row does to the selection; refused while the window is locked.
bool clickRow(UniformListView *view, int row)
{
    const QModelIndex index = indexOfRow(view, row);
    if (!index.isValid() || !view->isEnabled() || !view->selectionModel())
        return false;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
    // A review's held-back clicks on the row would come as a double-click, which plays it.
    clicksJoinPressFromOutside(view->viewport());
    return true;
}

// One row, known by its number: it describes whatever the row holds when asked.
class RowAccessible final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTableCellInterface {
public:
    RowAccessible(UniformListView *view, int row) : m_view(view), m_row(row) {}

    int row() const { return m_row; }

    // A listener can hold a row after the list has shrunk or gone. With 5 rows left, row 5 fails 5
    // < 5 and is invalid; a destroyed view clears m_view, which fails first.
    bool isValid() const override { return m_view && m_row < rowsOf(m_view); }
    // No object: the list's own interface is the one that answers for the view.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }

    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return index().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid() || !m_view->isVisible())
            return {};
        const QRect r = m_view->visualRect(index());
        return {m_view->viewport()->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        s.focused = m_view->hasFocus() && m_view->currentIndex() == index() && s.selected;
        s.disabled = !m_view->isEnabled();
        s.offscreen = !m_view->visualRect(index()).intersects(m_view->viewport()->rect());
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The casts matter: with several base classes each base has its own address inside the
        // object, and a plain this returned as void * would point to the wrong one.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // Press and Toggle are a click on the row; focus is a click that also focuses the list.
    QStringList actionNames() const override
    {
        return {pressAction(), toggleAction(), setFocusAction()};
    }
    void doAction(const QString &name) override
    {
        if (!isValid() || !actionNames().contains(name))
            return;
        // The click comes first, so a refused one leaves the focus where it was.
        if (clickRow(m_view, m_row) && name == setFocusAction())
            m_view->setFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Looked up afresh at each use, because a stored QModelIndex can go stale when the model
    // changes.
    QModelIndex index() const { return indexOfRow(m_view, m_row); }

    QPointer<UniformListView> m_view;
    int m_row;
};

// The list: its children are its rows and nothing else (not its scroll bars), as Qt's own list.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(UniformListView *view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return rowsOf(view()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= rowsOf(view()))
            return nullptr;
        // Rows are made as asked for and kept, so a row keeps its identity for a listener.
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(m_rows.value(index)))
            return known;
        auto *row = new RowAccessible(view(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        return row && row->isValid() && row->parent() == this ? row->row() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    // A current row that is not selected is not the focus: the list alone is.
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() && isRowSelected(current.row()) ? child(current.row()) : nullptr;
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return column == 0 ? child(row) : nullptr;
    }
    int selectedCellCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (int row : selectedRows())
            cells.append(child(row));
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return rowsOf(view()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (!view()->selectionModel())
            return rows;
        const QModelIndexList selected = view()->selectionModel()->selectedIndexes();
        for (const QModelIndex &index : selected) {
            if (index.parent() == view()->rootIndex() && index.column() == view()->modelColumn())
                rows.append(index.row());
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QModelIndex index = indexOfRow(view(), row);
        return index.isValid() && view()->selectionModel() && view()->selectionModel()->isSelected(index);
    }
    bool selectRow(int row) override { return clickRow(view(), row); }
    bool selectColumn(int) override { return false; }
    // No click of the user leaves the list without a selection; neither does a listener.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Rows are known by number and read the model when asked. A change renumbers the rows from
    // its first one on: those go, so that a listener meets a new row there, not one it knew by
    // another title, and asking after a row past the new end finds nothing.
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        int first = 0;
        switch (event->modelChangeType()) {
        case QAccessibleTableModelChangeEvent::RowsInserted:
        case QAccessibleTableModelChangeEvent::RowsRemoved:
            first = qMax(0, event->firstRow());
            break;
        case QAccessibleTableModelChangeEvent::DataChanged:
            first = rowsOf(view()); // same rows, new text: read when asked
            break;
        default:
            break;
        }
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (it.key() < first) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_rows.erase(it);
        }
    }

private:
    UniformListView *view() const { return static_cast<UniformListView *>(widget()); }

    // Row number to Qt's id for its interface; mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface *newListAccessible(QAbstractItemView *view)
{
    auto *list = qobject_cast<UniformListView *>(view);
    return list ? new ListAccessible(list) : nullptr;
}
