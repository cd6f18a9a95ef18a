/*
 * Ties F10 to a shortcut owned by the menu bar; the first menu is looked up at each press, so
 * menus added later count and an empty bar does nothing.
 */
#include "MenuKey.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>

void installMenuKey(QMenuBar *menu)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F10), menu);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, menu, [menu] {
        const QList<QAction *> menus = menu->actions();
        if (!menus.isEmpty())
            menu->setActiveAction(menus.first()); // opens it, its first item ready for the arrows
    });
}
