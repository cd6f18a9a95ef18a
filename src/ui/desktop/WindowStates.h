#pragma once
// What every top-level window of the program keeps, whoever made it (the four windows, message
// boxes, questions, file dialogs): its normal state and its size whatever the desktop asks, and
// a place on the visible screen. One application-wide event filter does both, so no window's
// own code has to.

#include <QMargins>
#include <QRect>

class QCoreApplication;

// Installs the filter on app, once; later calls do nothing. Call on the user-interface thread
// before the first window is shown.
void installWindowStates(QCoreApplication *app);

// frame moved inside area: first onto its right and bottom edges, then onto its left and top,
// so a frame larger than the area keeps its top-left corner, and with it the title bar, inside.
// A frame that lies inside already comes back as it was.
QRect keptInside(QRect frame, const QRect &area);
