#pragma once
// A list view whose rows all have one height, so that where a row stands is a product, not a
// table: adding, removing or clearing rows costs the same at ten rows as at a million. QListView
// lays out every row again after each change (a position per row); this keeps its class, its
// selection, keyboard and accessibility, and replaces only the geometry.
//
// The row height is the item delegate's size hint for the first row, taken again at each layout
// (a change of font or style). Scrolls by whole rows.
//
// Assistive technology hears which rows were selected or let go, and, while the list has the
// focus, the row that is current and selected: as it changes, each time the list gains the
// focus, and once a change of the rows is over (rows renumbered by a removal are new rows for
// it). A current row that is not selected is never told as the focused one: the list alone is.
// Each event names the row by its number as the list's child (QListView would name them by its
// own layout, which this class does not build, and so name only the list).

#include <QListView>
#include <QScrollBar>

class UniformListView : public QListView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

    int rowHeight() const { return m_rowHeight; }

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
    void resizeEvent(QResizeEvent *event) override;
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

    int m_rowHeight = 13;
    int m_toldRow = -1;           // the row last told as focused, -1 for the list itself
    bool m_rowsChanging = false;  // between a change of the rows and its end
    bool m_focusPending = false;  // the focus is told from the event loop
};
