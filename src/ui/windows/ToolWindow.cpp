#include "ToolWindow.h"

#include "WindowStates.h"

#include <QWidget>
#include <QWindow>

void keepAboveOwner(QWidget *tool, QWidget *owner)
{
    if (!owner)
        return;
    tool->winId(); // the native windows must exist to name one another
    owner->winId();
    tool->windowHandle()->setTransientParent(owner->windowHandle());
}

void bringBack(QWidget *window)
{
    showAgain(window);
    window->raise();
    window->activateWindow();
}

QMargins frameMarginsOf(const QWidget *window, const QWidget *like)
{
    // Known only once the manager has framed the window; before that the frame is zero.
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QWindow *other = like ? like->windowHandle() : nullptr;
    return other ? other->frameMargins() : QMargins();
}
