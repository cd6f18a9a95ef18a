#pragma once
// A list view whose rows all have one height, so that where a row stands is a product, not a
// table: adding, removing or clearing rows costs the same at ten rows as at a million. QListView
// lays out every row again after each change (a position per row, even with uniform item
// sizes: one removal at 100 000 rows took four times as long, bench_listview qlistview); this is
// a QAbstractItemView of its own, its geometry in the pure virtuals that class asks a view to
// give, the rest (selection, keyboard, mouse, wheel) its base's.
//
// Shows column 0 of a flat model. rowHeight() is the one height of the rows: the view stands,
// hits, pages and scrolls by it, and a delegate asked for a row's size hint should answer it.
// Scrolls by whole rows: the vertical bar counts rows.
//
// Assistive technology hears which rows were selected or let go, and, while the list has the
// focus, the row that is current and selected: as it changes, each time the list gains the
// focus, and once a change of the rows is over (rows renumbered by a removal are new rows for
// it). A current row that is not selected is never told as the focused one: the list alone is.
// Each event names the row by its number as the list's child.

#include <QAbstractItemView>
#include <QScrollBar>

class UniformListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    int rowHeight() const { return m_rowHeight; }
    // Lays the rows out again at height (at least 1 pixel).
    void setRowHeight(int height);
    // The model's column shown.
    int modelColumn() const { return 0; }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int rowCount() const;
    // Rows that fit whole in the viewport, at least 1.
    int rowsPerPage() const;
    int topRow() const { return verticalScrollBar()->value(); }
    void tellRows(int event, const QItemSelection &rows);
    void tellRow(int event, int row);
    // The row a listener should hear as focused: current, selected, the list focused; else -1.
    int focusedRow() const;
    // Tells the focused row if it is not the one told last (or always, with again).
    void tellFocus(bool again);
    // A change of the rows renumbers them: the focus is told once the change is over.
    void rowsChanging();
    void rowsChanged();

    int m_rowHeight;
    int m_toldRow = -1;           // the row last told as focused, -1 for the list itself
    bool m_rowsChanging = false;  // between a change of the rows and its end
    bool m_focusPending = false;  // the focus is told from the event loop
};
