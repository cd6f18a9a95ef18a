#pragma once
// Reaching a control as assistive technology does.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QObject>

namespace accessing {

inline QAccessibleInterface *of(QObject *o)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(o);
    if (!i)
        qFatal("no accessible interface for %s", o->metaObject()->className());
    return i;
}

// A press as a screen reader gives it.
inline void press(QObject *button)
{
    of(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace accessing
