#pragma once
// What every top-level window of the program keeps, whoever made it (the four windows, message
// boxes, questions, file dialogs): its normal state and its size whatever the desktop asks, and
// a place on the visible screen. One application-wide event filter does both, so no window's
// own code has to.

#include <QMargins>
#include <QRect>

class QCoreApplication;
class QWidget;

// Installs the filter on app, once; later calls do nothing. Call on the user-interface thread
// before the first window is shown.
void installWindowStates(QCoreApplication *app);

// Brings a minimised window back as it was. A Wayland client cannot take its window out of the
// minimised state, so there the window is mapped anew (a modal box, whose hiding would answer it,
// is only asked to be activated, which desktops honour by restoring it).
void showAgain(QWidget *window);

// Whether margins the window manager reports for a window are a frame: not all zero (none yet)
// and none negative (a reading taken against a frame that is not there yet, as under Xwayland
// at some scales, which gives an empty frame).
bool isFrame(const QMargins &reported);

// The frame around a window at geometry with margins (the reported ones, or a guess where they
// are no frame); empty while the window has no geometry. Framed or not, the frame's corner is
// where the manager puts it: beside the reported margins, else the window's own corner.
QRect frameOf(const QRect &geometry, const QMargins &reported, const QMargins &margins);

// frame moved inside area: first onto its right and bottom edges, then onto its left and top,
// so a frame larger than the area keeps its top-left corner, and with it the title bar, inside.
// A frame that lies inside already comes back as it was.
QRect keptInside(QRect frame, const QRect &area);
