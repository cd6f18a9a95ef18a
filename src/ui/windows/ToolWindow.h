#pragma once
// What the three tool windows (Jump, Enqueue, About) share in their dealings with the window
// manager. Jump and Enqueue are utility windows (Qt::Tool), About a dialog; each asks for only
// the title-bar buttons it has. That is a wish: some managers show a minimise button anyway,
// so a minimised tool window must always be easy to bring back.

#include <QMargins>

class QWidget;

// Makes `tool` a transient of `owner`: the window manager keeps it above the owner, minimises
// and restores it with the owner, and gives it no taskbar button. Call before each show.
void keepAboveOwner(QWidget *tool, QWidget *owner);
// Shows the window, or brings it back when it is minimised or covered: restored, raised and
// made active. Its contents are not touched.
void bringBack(QWidget *window);
// The window manager's frame around `window`, or, before it has one, the frame around `like`
// (the same manager decorates both alike).
QMargins frameMarginsOf(const QWidget *window, const QWidget *like);
