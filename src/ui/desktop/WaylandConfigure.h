#pragma once
// A compositor's maximised or full-screen configure obeyed in size by a fixed-size window.
// Qt's Wayland plugin before 6.7 holds a window to its size limits as it applies a configure
// (QTBUG-120035), and a fixed-size surface that commits its own size after acknowledging a
// maximised or full-screen configure is a protocol error that ends the connection. So the
// limits are lifted, inside Qt and never for the compositor, for the configure's call and for as
// long as the window is not at its own size again. With a later Qt all of this does nothing.
// Window thread only.

class QEvent;
class QObject;
class QWindow;

namespace configure {

// When event, delivered to watched, is the queued call in which the plugin applies a configure
// to a fixed-size window, delivers it with that window's limits lifted and returns true; else
// returns false and delivers nothing.
bool deliverUnlimited(QObject *watched, QEvent *event);

// The window whose limits are lifted is in its normal state again: it is brought back to its
// own size (Qt may have left it that size less a title bar dropped for full screen) and its
// limits are put back once it is there.
void backToOwnSize(QWindow *w);

// The window asked for a maximised or full-screen state itself: the compositor's configure may be
// applied on any of the plugin's paths, so the limits are lifted from now until the window is
// back at its own size.
void largeAsked(QWindow *w);

// The window is about to paint: a configure that arrives meanwhile is applied as the paint
// ends, so the limits are lifted for it while one waits.
void beforePaint(QWindow *w);

// The window was hidden: its limits are put back whatever its size.
void forget(QWindow *w);

} // namespace configure
