/*
 * Shows its own TextList in a list view and turns key presses and double clicks into selection
 * changes and signals. A key goes out as keyDown first, then is tried as Backspace, as a
 * type-ahead character and as a first arrow; what remains falls to QListView. The keys handled
 * here all move the selection through setItemIndex.
 */
#include "ListBox.h"

#include "errors.h"

#include <QKeyEvent>
#include <QMouseEvent>

ListBox::ListBox(QWidget *parent) : QListView(parent)
{
    setModel(&m_items);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // keeps 100 000 rows cheap to lay out
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Type-ahead measures pauses as differences of this clock, so it has to run before the first
    // key arrives.
    m_clock.start();
}

int ListBox::itemIndex() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void ListBox::setItemIndex(int row)
{
    // Blocks only the view's own signals; the selection model is a separate object and still
    // reports the change, which keeps the display up to date.
    const QSignalBlocker block(this);
    if (row < 0 || row >= m_items.count()) {
        // Drops the current row as well as the selection.
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_items.index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

const QString &ListBox::selectedText() const
{
    return m_items.at(itemIndex());
}

void ListBox::setLimeOnBlack(const QString &family, int pointSize, int rowHeight)
{
    QFont f(family);
    f.setPointSize(pointSize);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, QColor(0, 255, 0));
    setPalette(p);
    setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(rowHeight));
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    emit keyDown(event->key(), event->modifiers());
    const QStringList &titles = m_items.texts();
    const qint64 now = m_clock.elapsed();
    if (event->key() == Qt::Key_Backspace) {
        setItemIndex(m_typeAhead.backspace(titles, itemIndex(), now));
        return;
    }
    const QString text = event->text();
    // Enter, Tab and Escape carry control characters, which isPrint() rejects, so they reach
    // QListView. A space counts as printable and extends the prefix; Shift is let through for
    // capitals.
    if (text.size() == 1 && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        setItemIndex(m_typeAhead.typed(titles, text.at(0), itemIndex(), now));
        return;
    }
    // Tabbing in makes a row current without selecting it; the first arrow selects that row
    // instead of stepping past it, so a one-row list can be chosen from the keyboard.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && itemIndex() < 0
        && m_items.count() > 0) {
        const QModelIndex current = currentIndex();
        // With row 3 current but unselected, the first Down selects row 3 and the next one moves
        // to row 4.
        setItemIndex(current.isValid() ? current.row() : 0);
        return;
    }
    QListView::keyPressEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListView::mouseDoubleClickEvent(event);
    // A double click on the empty area below the rows hits no index and emits nothing.
    if (indexAt(event->position().toPoint()).isValid())
        emit dblClicked();
}
