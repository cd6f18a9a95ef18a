#pragma once
// A single-selection list of texts, the one list widget of the program.
// keyDown is emitted before the list's own keyboard handling (arrows, page keys, Home/End,
// type-ahead by prefix with a 500 ms restart, Backspace); auto-repeats are delivered too.

#include "textlist.h"
#include "rules.h"

#include <QListView>

class ListBox : public QListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);

    TextList &items() { return m_items; }
    const TextList &items() const { return m_items; }

    // The selected row, -1 when none.
    int itemIndex() const;
    // Selects row (-1 clears) and scrolls it into view. Emits none of this class's signals.
    void setItemIndex(int row);
    // The selected row's text; ListIndexError(-1) when no row is selected.
    const QString &selectedText() const;

    // Applies the program's black/lime list look: font family, point size, row height.
    void setLimeOnBlack(const QString &family, int pointSize, int rowHeight);

    void keyboardSearch(const QString &) override {} // replaced by our own type-ahead

signals:
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void dblClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TextList m_items;
    TypeAhead m_typeAhead;
    QElapsedTimer m_clock;
};
