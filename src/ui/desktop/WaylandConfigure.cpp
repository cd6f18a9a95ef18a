#include "WaylandConfigure.h"

#include "logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)

#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QtGui/private/qwindow_p.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <vector>

namespace {

constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

struct Lifted {
    QPointer<QWindow> window;
    QSize minimum;
    QSize maximum;
};

std::vector<Lifted> &liftedWindows()
{
    static std::vector<Lifted> lifted;
    return lifted;
}

// Written where Qt keeps them, past QWindow's setters: those would send the limits to the
// compositor and commit the surface, and Qt's clamp reads only these.
void setLimits(QWindow *w, const QSize &minimum, const QSize &maximum)
{
    QWindowPrivate *d = QWindowPrivate::get(w);
    d->minimumSize = minimum;
    d->maximumSize = maximum;
}

// The plugin applies a configure in a queued call by the name of its slot; its other queued
// calls (a frame callback's, many a second while anything repaints) are functors.
bool isConfigureCall(const QObject *watched, const QEvent *event)
{
    if (event->type() != QEvent::MetaCall || !watched->inherits("QtWaylandClient::QWaylandWindow"))
        return false;
    const auto *call = dynamic_cast<const QMetaCallEvent *>(event);
    const int index = watched->metaObject()->indexOfMethod("applyConfigure()");
    return call && index >= 0 && call->id() == index;
}

// A configure that came while the window painted is applied as the paint ends, not in its
// queued call: one waiting among the thread's posted events may be applied by this paint.
bool configurePending(const QWindow *w)
{
    const auto *platformWindow = dynamic_cast<const QObject *>(w->handle());
    if (!platformWindow)
        return false;
    QThreadData *data = QObjectPrivate::get(platformWindow)->threadData.loadRelaxed();
    const QMutexLocker lock(&data->postEventList.mutex);
    for (const QPostEvent &posted : std::as_const(data->postEventList)) {
        if (posted.receiver == platformWindow && posted.event && isConfigureCall(platformWindow, posted.event))
            return true;
    }
    return false;
}

QWindow *windowOf(const QObject *platformWindow)
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->handle() && dynamic_cast<const QObject *>(w->handle()) == platformWindow)
            return w;
    }
    return nullptr;
}

// What Qt gave the platform window, which the window learns only from a queued event.
bool atSize(QWindow *w, const QSize &size)
{
    return w->handle() && QHighDpi::fromNativePixels(w->handle()->geometry(), w).size() == size;
}

std::vector<Lifted>::iterator find(QWindow *w)
{
    auto &lifted = liftedWindows();
    lifted.erase(std::remove_if(lifted.begin(), lifted.end(), [](const Lifted &l) { return !l.window; }),
                 lifted.end());
    return std::find_if(lifted.begin(), lifted.end(), [w](const Lifted &l) { return l.window == w; });
}

void putBack(std::vector<Lifted>::iterator it)
{
    setLimits(it->window, it->minimum, it->maximum);
    liftedWindows().erase(it);
}

// A resizable window takes any size anyway.
bool lift(QWindow *w)
{
    if (w->minimumSize() != w->maximumSize())
        return false;
    if (find(w) == liftedWindows().end()) {
        liftedWindows().push_back({w, w->minimumSize(), w->maximumSize()});
        setLimits(w, QSize(0, 0), QSize(QWINDOWSIZE_MAX, QWINDOWSIZE_MAX));
    }
    return true;
}

// A configure of the normal state leaves the window at its own size: nothing to wait for.
void settle(QWindow *w)
{
    const auto it = find(w);
    if (it == liftedWindows().end())
        return;
    if (atSize(w, it->maximum) && !(w->windowStates() & kLarge))
        putBack(it);
    else
        qCInfo(lcDesktop) << w << "takes the compositor's size for a while";
}

} // namespace

namespace configure {

bool deliverUnlimited(QObject *watched, QEvent *event)
{
    if (!isConfigureCall(watched, event))
        return false;
    QWindow *w = windowOf(watched);
    if (!w || !lift(w))
        return false;
    const QPointer<QWindow> guard(w);
    watched->event(event);
    if (guard)
        settle(w);
    return true;
}

void largeAsked(QWindow *w)
{
    if (!lift(w))
        return;
    // A compositor that refuses the state never answers: then nothing is waited for.
    QTimer::singleShot(2000, w, [w] { settle(w); });
}

void beforePaint(QWindow *w)
{
    if (!w || find(w) != liftedWindows().end() || !configurePending(w) || !lift(w))
        return;
    QTimer::singleShot(0, w, [w] { settle(w); });
}

void backToOwnSize(QWindow *w)
{
    const auto it = find(w);
    if (it == liftedWindows().end())
        return;
    if (!atSize(w, it->maximum)) {
        qCInfo(lcDesktop) << w << "back to" << it->maximum;
        w->resize(it->maximum);
    }
    if (atSize(w, it->maximum))
        putBack(it);
}

void forget(QWindow *w)
{
    if (const auto it = find(w); it != liftedWindows().end())
        putBack(it);
}

} // namespace configure

#else

namespace configure {

bool deliverUnlimited(QObject *, QEvent *)
{
    return false;
}

void largeAsked(QWindow *) {}

void beforePaint(QWindow *) {}

void backToOwnSize(QWindow *) {}

void forget(QWindow *) {}

} // namespace configure

#endif
