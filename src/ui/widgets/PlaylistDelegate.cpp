/*
 * Paints playlist rows from the view's palette and frames the one row that a callback names at
 * that moment. Painting and a periodic refresh share the last marked row: painting records the row
 * it has just framed, and the refresh compares that record with the callback's present answer to
 * find which rows are out of date. The row height comes from the view.
 */
#include "PlaylistDelegate.h"

#include "TextFit.h"
#include "UniformListView.h"

#include <QPainter>

PlaylistDelegate::PlaylistDelegate(UniformListView *view, std::function<int()> markedRow)
    : QStyledItemDelegate(view), m_view(view), m_markedRow(std::move(markedRow))
{
}

void PlaylistDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor background = selected ? option.palette.color(group, QPalette::Highlight)
                                       : option.palette.color(group, QPalette::Base);
    const QColor text = selected ? option.palette.color(group, QPalette::HighlightedText)
                                 : option.palette.color(group, QPalette::Text);
    const QRect r = option.rect;
    const QString title =
        visibleText(index.data(Qt::DisplayRole).toString(), QFontMetrics(option.font), r.width());

    painter->save();
    // The title is cut to the full row width but normally starts kTextIndent further in, so its
    // end can overrun; the clip keeps it off neighbouring pixels.
    painter->setClipRect(r);
    painter->fillRect(r, background);
    painter->setFont(option.font);
    painter->setPen(text);
    if (index.row() == m_markedRow()) {
        // A song started and stopped between two ticks still leaves this mark to wipe.
        m_lastMarked = index.row();
        // The playing row: framed in its own text colour, title flush with the row's corner.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    } else {
        painter->drawText(r.adjusted(kTextIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        if (option.state & QStyle::State_HasFocus) {
            // Dotted and inverted against the row, as the classic focus rectangle: the style's
            // own would be all but invisible on black.
            QPen dots(QColor(255 - background.red(), 255 - background.green(), 255 - background.blue()));
            dots.setStyle(Qt::DotLine);
            painter->setPen(dots);
            // A one-pixel outline covers one pixel more than its rectangle each way: a 100 by 13
            // row needs 99 by 12 to keep its right and bottom edges inside the clip.
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    painter->restore();
}

QSize PlaylistDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), m_view->rowHeight()};
}

void PlaylistDelegate::refreshMarker()
{
    const int row = m_markedRow();
    if (row == m_lastMarked)
        return;
    // The old row goes first, while its number is still held. Going from 3 to 5 wipes 3 and frames
    // 5; going from 3 to -1 only wipes 3.
    repaintRow(m_lastMarked);
    repaintRow(row);
    m_lastMarked = row;
}

void PlaylistDelegate::repaintRow(int row)
{
    QAbstractItemModel *model = m_view->model();
    // The remembered row may have been removed since it was painted, and -1 stands for no mark
    // yet.
    if (!model || row < 0 || row >= model->rowCount())
        return;
    m_view->update(model->index(row, 0));
}
