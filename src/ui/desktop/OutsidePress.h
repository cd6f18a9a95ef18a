#pragma once
// Orca's review click tries the pointer before the control's action. Under X the pointer's
// clicks are held back while Orca handles its key, so Orca takes them for failed, acts by the
// action, and then the held-back clicks arrive as well: a second press of a button, or, on a
// list's row, a double-click that plays it. Called on the window's thread.

class QWidget;

// The mouse clicks on `target` (a button, a list's viewport) that come within a second from now
// belong to an action just taken from outside, and do nothing more.
void clicksJoinPressFromOutside(QWidget *target);
