/*
 * Pops the queue's front row, reading its title before removal.
 */
#include "playqueue.h"

QString PlayQueue::takeFirst()
{
    const QString title = at(0);
    removeAt(0);
    return title;
}
