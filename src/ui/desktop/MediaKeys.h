#pragma once
// The keyboard's media keys (play, pause, play/pause, stop, next, previous) as shortcuts of a
// whole window, for desktops that hand them to the focused window instead of to the media
// controls (a bare X session, openbox, i3). They give the commands the desktop's media controls
// give: Play as a request from outside, the rest as the window's buttons. A key pressed while
// the player takes no commands (a box is open, About holds the window) does nothing.
//
// Called on the window's thread.

#include <functional>

class PlayerControl;
class QWidget;

// `player` is asked at each press, so a tool window may be made before the player exists.
void installMediaKeys(QWidget *window, std::function<PlayerControl *()> player);
