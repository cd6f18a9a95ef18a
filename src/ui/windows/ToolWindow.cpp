#include "ToolWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace {

class NormalStateKeeper : public QObject {
public:
    explicit NormalStateKeeper(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_watching && m_window->windowHandle()) {
            m_watching = true;
            connect(m_window->windowHandle(), &QWindow::windowStateChanged, this,
                    [this](Qt::WindowState state) { stateChanged(state); });
        } else if (event->type() == QEvent::Resize && m_lifted && !(m_window->windowState() & kLarge)
                   && m_window->size() == m_window->maximumSize()) {
            m_lifted = false;
            m_window->windowHandle()->setMaximumSize(m_window->maximumSize());
        }
        return false;
    }

private:
    static constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

    // A large state asked by the window itself (a title bar the toolkit draws) reaches the
    // compositor before it can be refused. A Wayland compositor's answer must then be obeyed in
    // size, so there the size limit is lifted until the state is undone. The undoing waits for
    // the current event to end, so the toolkit has taken the state on before it leaves it.
    void stateChanged(Qt::WindowState state)
    {
        if (!(state & kLarge))
            return;
        if (QGuiApplication::platformName() == QLatin1String("wayland")) {
            m_lifted = true;
            m_window->windowHandle()->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
        QMetaObject::invokeMethod(this, [this] { undo(); }, Qt::QueuedConnection);
    }
    void undo()
    {
        QWindow *handle = m_window->windowHandle();
        if (handle->windowStates() & kLarge)
            handle->setWindowStates(handle->windowStates() & ~kLarge);
    }

    QWidget *m_window;
    bool m_watching = false;
    bool m_lifted = false; // the window's size limit is lifted until it is back at its size
};

} // namespace

void keepNormalState(QWidget *window)
{
    window->installEventFilter(new NormalStateKeeper(window));
}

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
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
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
