#pragma once
// F10 opens a window's menu bar at its first menu, as it does on the desktops the program comes
// from; Alt alone is Qt's own way in. Called on the window's thread.

class QMenuBar;

// Holds while the menu bar lives. A window that is disabled (About holds it) takes no F10.
void installMenuKey(QMenuBar *menu);
