#include "ListBox.h"

#include "Look.h"
#include "TextFit.h"
#include "errors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {
// The style's own row painting, given only the part of the text that can show, at the view's
// one row height.
class RowDelegate final : public QStyledItemDelegate
{
public:
    explicit RowDelegate(UniformListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), m_view->rowHeight()};
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Rows span the viewport: its width bounds what shows, in painting and in size hints.
        option->text = visibleText(option->text, QFontMetrics(option->font),
                                   std::max(option->rect.width(), m_view->viewport()->width()));
    }

private:
    UniformListView *m_view;
};
} // namespace

void ListBox::showItems(TextList *items)
{
    m_shown = items;
    setModel(items);
    // Rows that go first (their owner is destroyed before the list) leave the list its own.
    connect(items, &QObject::destroyed, this, [this, items] {
        if (m_shown != items)
            return;
        m_shown = &m_own;
        setModel(&m_own);
    });
}

ListBox::ListBox(QWidget *parent) : UniformListView(parent)
{
    setModel(m_shown);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    const QSignalBlocker block(this);
    if (row < 0 || row >= m_shown->count()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_shown->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

const QString &ListBox::selectedText() const
{
    return m_shown->at(itemIndex());
}

void ListBox::setLimeOnBlack(const QString &family, int pointSize)
{
    QFont f(family);
    f.setPointSize(pointSize);
    setFont(f);
    Look::limeOnBlackEntries(this);
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    emit keyDown(event->key(), event->modifiers());
    const QStringList &titles = m_shown->texts();
    const qint64 now = m_clock.elapsed();
    if (event->key() == Qt::Key_Backspace) {
        setItemIndex(m_typeAhead.backspace(titles, itemIndex(), now));
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        setItemIndex(m_typeAhead.typed(titles, text.at(0), itemIndex(), now));
        return;
    }
    if (navigate(event->key()))
        return;
    keepingSelection([&] { UniformListView::keyPressEvent(event); });
}

bool ListBox::navigate(int key)
{
    CursorAction action;
    switch (key) {
    // A single-column list steps with Left and Right as with Up and Down.
    case Qt::Key_Up: case Qt::Key_Left: action = MoveUp; break;
    case Qt::Key_Down: case Qt::Key_Right: action = MoveDown; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    default: return false;
    }
    if (m_shown->count() == 0)
        return true;
    // Modifiers are not looked at: Ctrl+Home is Home, and no key moves the current row away
    // from the selection without taking it along.
    const QModelIndex current = currentIndex();
    QModelIndex target = moveCursor(action, Qt::NoModifier);
    // Tabbing in makes a row current without selecting it; the first arrow selects that row
    // instead of stepping past it, so a one-row list can be chosen from the keyboard.
    if (itemIndex() < 0 && current.isValid() && (action == MoveUp || action == MoveDown))
        target = current;
    if (!current.isValid()) // the view would answer row 0 for every key
        target = m_shown->index(action == MoveEnd ? m_shown->count() - 1 : 0);
    else if (!target.isValid())
        target = current;
    // Set even when the target is the current row already: on a list without a selection,
    // Home on row 0 must still select it.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
    return true;
}

template <class F>
void ListBox::keepingSelection(F &&handling)
{
    const int before = itemIndex();
    handling();
    if (before >= 0 && itemIndex() < 0 && before < m_shown->count())
        setItemIndex(before);
}

void ListBox::mousePressEvent(QMouseEvent *event)
{
    // Ctrl+click on the selected row and a click below the last row would deselect.
    keepingSelection([&] { UniformListView::mousePressEvent(event); });
}

void ListBox::mouseMoveEvent(QMouseEvent *event)
{
    keepingSelection([&] { UniformListView::mouseMoveEvent(event); });
}

void ListBox::mouseReleaseEvent(QMouseEvent *event)
{
    keepingSelection([&] { UniformListView::mouseReleaseEvent(event); });
}

void ListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    keepingSelection([&] { UniformListView::mouseDoubleClickEvent(event); });
    // Anywhere in the list, below the last row too: the handler reads the selection, which
    // may be none.
    if (event->button() == Qt::LeftButton)
        emit dblClicked();
}

void ListBox::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    const int selected = itemIndex();
    // The view would select the row that moves up into the removed one's place.
    UniformListView::rowsAboutToBeRemoved(parent, start, end);
    if (selected >= start && selected <= end)
        selectionModel()->clearSelection();
}
