#pragma once
// Row painting of the playlist: black rows with lime titles, the selection colours on the
// selected row, and the now-playing marker on the row that markedRow() names. Rows are as high
// as the view says.

#include <QStyledItemDelegate>

#include <functional>

class UniformListView;

class PlaylistDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTextIndent = 2;

    // markedRow: the row to mark now, or any value naming no row for none. Asked at every paint.
    PlaylistDelegate(UniformListView *view, std::function<int()> markedRow);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Repaints the rows whose marker appeared, moved or went since the last call; nothing
    // when the marked row is unchanged, so a 100 ms tick costs next to nothing.
    void refreshMarker();
    // Repaints one row (no effect for a row that does not exist).
    void repaintRow(int row);

private:
    UniformListView *m_view;
    std::function<int()> m_markedRow;
    // The row that may show the marker on screen: the one a tick or a paint marked last.
    mutable int m_lastMarked = -1;
};
