#include "WindowStates.h"

#include "WaylandConfigure.h"
#include "logging.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>


namespace {

constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

// A window the user sees and the window manager frames: not a menu, tooltip or drag picture.
// Windows minimised and not shown again since. Under Wayland the window learns nothing of its
// way back (the protocol has no minimised state), so this record is all there is.
std::vector<QPointer<QWindow>> &minimisedWindows()
{
    static std::vector<QPointer<QWindow>> windows;
    return windows;
}

bool wasMinimised(const QWindow *w)
{
    const auto &windows = minimisedWindows();
    return std::find(windows.begin(), windows.end(), w) != windows.end();
}

void markMinimised(QWindow *w, bool minimised)
{
    auto &windows = minimisedWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [w](const QPointer<QWindow> &p) { return !p || p == w; }),
                  windows.end());
    if (minimised)
        windows.emplace_back(w);
}

bool managed(const QWindow *w)
{
    if (!w->isTopLevel())
        return false;
    switch (w->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

class WindowStates final : public QObject {
public:
    explicit WindowStates(QObject *parent)
        : QObject(parent)
        , m_wayland(QGuiApplication::platformName() == QLatin1String("wayland"))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (watched->isWindowType())
                leaveLargeState(static_cast<QWindow *>(watched));
            break;
        case QEvent::Show:
            if (watched->isWindowType()) {
                auto *w = static_cast<QWindow *>(watched);
                // A state the window asks for itself (a title bar the toolkit draws) is taken
                // on at once, and a compositor that refuses it never answers.
                connect(w, &QWindow::windowStateChanged, this, &WindowStates::stateAsked, Qt::UniqueConnection);
                if (!m_wayland)
                    placeOnScreen(w, true);
            }
            break;
        case QEvent::Expose:
            if (!m_unsure.empty() && watched->isWindowType())
                checkPlace(static_cast<QWindow *>(watched));
            break;
        case QEvent::FocusIn:
            if (watched->isWindowType())
                bringBackHolders(static_cast<QWindow *>(watched));
            break;
        case QEvent::Hide:
            if (watched->isWindowType()) {
                markMinimised(static_cast<QWindow *>(watched), false);
                if (m_wayland)
                    configure::forget(static_cast<QWindow *>(watched));
            }
            break;
        case QEvent::Paint:
            if (m_wayland && watched->isWidgetType())
                configure::beforePaint(static_cast<QWidget *>(watched)->window()->windowHandle());
            break;
        case QEvent::MetaCall:
            return m_wayland && configure::deliverUnlimited(watched, event);
        default:
            break;
        }
        return false;
    }

private:
    // However a maximised or full-screen state came (the title bar, the window manager's keys,
    // the compositor on its own), the window goes back to normal: the desktop restores its
    // size and place, and its title bar shows the normal glyph again. The undoing waits until
    // the window has shown itself in the state it was given: Weston compares an unset request
    // with the last state the window committed, and drops one that changes nothing there.
    void leaveLargeState(QWindow *w)
    {
        const Qt::WindowStates states = w->windowStates();
        if (states & Qt::WindowMinimized) {
            markMinimised(w, true);
            minimiseWithOwner(w);
        } else if (!m_wayland) {
            markMinimised(w, false);
        }
        if (!(states & kLarge)) {
            if (m_wayland)
                configure::backToOwnSize(w);
            return;
        }
        if ((states & Qt::WindowMinimized) || !managed(w))
            return;
        qCInfo(lcDesktop) << w << "leaves" << states;
        QMetaObject::invokeMethod(
            this,
            [w = QPointer<QWindow>(w)] {
                if (w && (w->windowStates() & kLarge))
                    w->setWindowStates(w->windowStates() & ~kLarge);
            },
            Qt::QueuedConnection);
    }

    void stateAsked()
    {
        auto *w = qobject_cast<QWindow *>(sender());
        if (w && m_wayland && (w->windowStates() & kLarge))
            configure::largeAsked(w);
        if (w && (w->windowStates() & (kLarge | Qt::WindowMinimized)))
            leaveLargeState(w);
    }

    // A box that holds the window it belongs to (a modal one, or one while that window is
    // disabled for it) cannot be left minimised before a window that takes no clicks: the
    // window goes with it, as window managers take a transient's owner along.
    void minimiseWithOwner(QWindow *w)
    {
        QWindow *owner = w->transientParent();
        if (!owner || !owner->isVisible() || (owner->windowStates() & Qt::WindowMinimized) || !holds(w))
            return;
        qCInfo(lcDesktop) << w << "minimised: so is" << owner;
        if (QWidget *widget = widgetOf(owner))
            widget->showMinimized();
        else
            owner->showMinimized();
    }

    // The window is active again: a box that holds it and was minimised comes back.
    static void bringBackHolders(QWindow *owner)
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w->transientParent() == owner && w->isVisible()
                && ((w->windowStates() & Qt::WindowMinimized) || wasMinimised(w)) && holds(w)) {
                if (QWidget *widget = widgetOf(w))
                    showAgain(widget);
            }
        }
    }

    static bool holds(const QWindow *w)
    {
        if (w->modality() != Qt::NonModal)
            return true;
        const QWidget *owner = widgetOf(w->transientParent());
        return owner && !owner->isEnabled();
    }

    static QWidget *widgetOf(const QWindow *w)
    {
        if (!w)
            return nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == w)
                return widget;
        }
        return nullptr;
    }

    // Where the window's frame lies inside the screen's available area it stays exactly where
    // its own code put it. Otherwise it is moved in, title bar first. Before the window manager
    // has framed it, the frame is guessed, and checked again once the window is on screen.
    void placeOnScreen(QWindow *w, bool first)
    {
        if (!managed(w))
            return;
        const QMargins known = w->frameMargins();
        const bool sure = isFrame(known);
        const QRect frame = frameOf(w->geometry(), known, sure ? known : guessedFrame(w));
        QScreen *screen = QGuiApplication::screenAt(frame.topLeft());
        if (!screen)
            screen = w->screen();
        if (frame.isEmpty()) {
            // No geometry yet, or a reading that gives none: placed once it is on screen.
            qCInfo(lcDesktop) << w << "placed later: its frame reads" << frame;
        } else if (screen) {
            const QRect area = screen->availableGeometry();
            if (!area.contains(frame)) {
                // At a fractional scale the native position is rounded, by up to a pixel outward.
                const qreal scale = w->devicePixelRatio();
                const int slack = scale == qRound(scale) ? 0 : 1;
                const QRect inside = keptInside(frame, area.adjusted(0, 0, -slack, -slack));
                qCInfo(lcDesktop) << w << "moved from" << frame << "into" << area;
                w->setFramePosition(inside.topLeft());
            }
        }
        if (first && (!sure || frame.isEmpty()) && std::find(m_unsure.begin(), m_unsure.end(), w) == m_unsure.end())
            m_unsure.push_back(w);
    }

    void checkPlace(QWindow *w)
    {
        for (auto it = m_unsure.begin(); it != m_unsure.end();) {
            if (!*it) {
                it = m_unsure.erase(it);
            } else if (*it == w && w->isExposed() && isFrame(w->frameMargins())
                       && !frameOf(w->geometry(), w->frameMargins(), w->frameMargins()).isEmpty()) {
                m_unsure.erase(it);
                placeOnScreen(w, false);
                return;
            } else {
                ++it;
            }
        }
    }

    // Another of the program's windows that is already framed is framed alike; before any is,
    // a title bar as the style draws one.
    static QMargins guessedFrame(const QWindow *w)
    {
        for (const QWindow *other : QGuiApplication::topLevelWindows()) {
            if (other != w && other->isVisible() && managed(other) && isFrame(other->frameMargins()))
                return other->frameMargins();
        }
        const int title = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
        return QMargins(1, title, 1, 1);
    }

    const bool m_wayland;
    std::vector<QPointer<QWindow>> m_unsure;
};

} // namespace

void installWindowStates(QCoreApplication *app)
{
    static QPointer<WindowStates> installed;
    if (installed)
        return;
    installed = new WindowStates(app);
    app->installEventFilter(installed);
}

void showAgain(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    const bool minimised = window->isMinimized()
                           || (handle && ((handle->windowStates() & Qt::WindowMinimized) || wasMinimised(handle)));
    if (handle)
        markMinimised(handle, false);
    if (!minimised) {
        window->show();
        return;
    }
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        window->showNormal();
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (window->windowModality() != Qt::NonModal) {
        window->activateWindow();
        return;
    }
    qCInfo(lcDesktop) << handle << "mapped anew out of its minimised state";
    window->hide();
    window->show();
}

bool isFrame(const QMargins &reported)
{
    return !reported.isNull() && reported.left() >= 0 && reported.top() >= 0 && reported.right() >= 0
           && reported.bottom() >= 0;
}

QRect frameOf(const QRect &geometry, const QMargins &reported, const QMargins &margins)
{
    if (geometry.isEmpty())
        return QRect(geometry.topLeft(), QSize(0, 0));
    // Before the manager frames it, a window is framed where it asked to be.
    const QPoint corner = isFrame(reported) ? geometry.topLeft() - QPoint(reported.left(), reported.top())
                                            : geometry.topLeft();
    return QRect(corner, geometry.size().grownBy(margins));
}

QRect keptInside(QRect frame, const QRect &area)
{
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}
