/*
 * Trims the glibc heap, at once or from a one-second timer that each new request restarts; without
 * glibc nothing is trimmed.
 */
#include "FreedMemory.h"

#include <QObject>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedMemorySoon(QObject *owner)
{
    static const QString name = QStringLiteral("returnFreedMemory");
    // Looked up by name among owner's direct children, so repeated calls share one timer.
    auto *timer = owner->findChild<QTimer *>(name, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(owner);
        timer->setObjectName(name);
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, owner, [] { returnFreedMemory(); });
    }
    timer->start();
}
