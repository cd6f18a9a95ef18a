#pragma once
// A single-selection list of texts, the one list widget of the program.
// keyDown is emitted before the list's own keyboard handling (arrows, page keys, Home/End,
// type-ahead by prefix with a 500 ms restart, Backspace); auto-repeats are delivered too.
// Only the program empties the selection: no key or click of the user leaves a list that had a
// selected row without one. Removing the selected row leaves none: whoever removes it selects
// anew if it means to. dblClicked fires for a double-click anywhere in the list.

#include "textlist.h"
#include "rules.h"

#include "UniformListView.h"

class ListBox : public UniformListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);

    TextList &items() { return *m_shown; }
    const TextList &items() const { return *m_shown; }
    // Shows rows another layer owns instead of the list's own, until they are destroyed.
    void showItems(TextList *items);

    // The selected row, -1 when none.
    int itemIndex() const;
    // Selects row (-1 clears) and scrolls it into view. Emits none of this class's signals.
    void setItemIndex(int row);
    // The selected row's text; ListIndexError(-1) when no row is selected.
    const QString &selectedText() const;

    // Applies the program's black/lime list look: font family and point size. The rows keep
    // the program's one height.
    void setLimeOnBlack(const QString &family, int pointSize);

    void keyboardSearch(const QString &) override {} // replaced by our own type-ahead

signals:
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void dblClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    // Navigation keys move from the current row and always select where they land.
    bool navigate(int key);
    // Runs the view's own handling of a user event, then puts back a selection it emptied.
    template <class F>
    void keepingSelection(F &&handling);

    TextList m_own;
    TextList *m_shown = &m_own;
    TypeAhead m_typeAhead;
    QElapsedTimer m_clock;
};
