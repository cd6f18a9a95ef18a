#include "WindowStates.h"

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

bool fixedSize(const QWindow *w)
{
    return w->minimumSize() == w->maximumSize();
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
        case QEvent::Hide:
            if (watched->isWindowType())
                restoreLimits(static_cast<QWindow *>(watched), true);
            break;
        case QEvent::MetaCall:
            // Qt's Wayland plugin applies the compositor's configure events in a queued call on
            // its platform window; no public signal comes before that.
            if (m_wayland && watched->inherits("QtWaylandClient::QWaylandWindow"))
                return applyUnlimited(watched, event);
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Lifted {
        QPointer<QWindow> window;
        QSize minimum;
        QSize maximum;
    };

    // However a maximised or full-screen state came (the title bar, the window manager's keys,
    // the compositor on its own), the window goes back to normal: the desktop restores its
    // size and place, and its title bar shows the normal glyph again. The undoing waits until
    // the window has shown itself in the state it was given: Weston compares an unset request
    // with the last state the window committed, and drops one that changes nothing there.
    void leaveLargeState(QWindow *w)
    {
        const Qt::WindowStates states = w->windowStates();
        if (!(states & kLarge)) {
            backToOwnSize(w);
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
        if (auto *w = qobject_cast<QWindow *>(sender()); w && (w->windowStates() & kLarge))
            leaveLargeState(w);
    }

    // A Wayland compositor's maximised (or full-screen) configure must be obeyed in size until
    // the window has acknowledged the normal one that our undoing brings: a fixed-size surface
    // that commits its own size meanwhile is a protocol error that ends the connection. Qt holds
    // a window to its size limits when it applies a configure, so the limits are lifted for the
    // call and put back as soon as the window is at its own size again, mostly within the call:
    // limits take effect with a commit, so the compositor then never sees them lifted. Which
    // call is the configure's cannot be told apart, so every queued call on a platform window
    // pays for a few size-limit requests of each shown fixed-size window.
    bool applyUnlimited(QObject *platformWindow, QEvent *event)
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (!w->isVisible() || !managed(w) || !fixedSize(w) || lifted(w))
                continue;
            m_lifted.push_back({w, w->minimumSize(), w->maximumSize()});
            w->setMinimumSize(QSize(0, 0));
            w->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
        platformWindow->event(event);
        for (QWindow *w : QGuiApplication::topLevelWindows())
            restoreLimits(w, false);
        return true;
    }

    // The platform reports the normal state once the compositor's normal configure is applied.
    // Qt may then have given the window its size less a title bar it had dropped for full
    // screen; from here on any size is the window's own choice.
    void backToOwnSize(QWindow *w)
    {
        for (const Lifted &l : m_lifted) {
            if (l.window == w && w->size() != l.maximum) {
                qCInfo(lcDesktop) << w << "back from" << w->size() << "to" << l.maximum;
                w->resize(l.maximum);
            }
        }
        restoreLimits(w, false);
    }

    bool lifted(const QWindow *w) const
    {
        for (const Lifted &l : m_lifted) {
            if (l.window == w)
                return true;
        }
        return false;
    }

    void restoreLimits(QWindow *w, bool always)
    {
        for (auto it = m_lifted.begin(); it != m_lifted.end();) {
            if (!it->window) {
                it = m_lifted.erase(it);
            } else if (it->window == w && (always || (w->size() == it->maximum && !(w->windowStates() & kLarge)))) {
                w->setMinimumSize(it->minimum);
                w->setMaximumSize(it->maximum);
                it = m_lifted.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Where the window's frame lies inside the screen's available area it stays exactly where
    // its own code put it. Otherwise it is moved in, title bar first. Before the window manager
    // has framed it, the frame is guessed, and checked again once the window is on screen.
    void placeOnScreen(QWindow *w, bool first)
    {
        if (!managed(w))
            return;
        const QMargins known = w->frameMargins();
        const QMargins margins = known.isNull() ? guessedFrame(w) : known;
        const QRect frame(w->framePosition(), w->size().grownBy(margins));
        QScreen *screen = QGuiApplication::screenAt(frame.topLeft());
        if (!screen)
            screen = w->screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        if (!area.contains(frame)) {
            // At a fractional scale the native position is rounded, by up to a pixel outward.
            const qreal scale = w->devicePixelRatio();
            const int slack = scale == qRound(scale) ? 0 : 1;
            const QRect inside = keptInside(frame, area.adjusted(0, 0, -slack, -slack));
            qCInfo(lcDesktop) << w << "moved from" << frame << "into" << area;
            w->setFramePosition(inside.topLeft());
        }
        if (first && known.isNull() && std::find(m_unsure.begin(), m_unsure.end(), w) == m_unsure.end())
            m_unsure.push_back(w);
    }

    void checkPlace(QWindow *w)
    {
        for (auto it = m_unsure.begin(); it != m_unsure.end();) {
            if (!*it) {
                it = m_unsure.erase(it);
            } else if (*it == w && w->isExposed() && !w->frameMargins().isNull()) {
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
            if (other != w && other->isVisible() && managed(other) && !other->frameMargins().isNull())
                return other->frameMargins();
        }
        const int title = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
        return QMargins(1, title, 1, 1);
    }

    const bool m_wayland;
    std::vector<Lifted> m_lifted;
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
