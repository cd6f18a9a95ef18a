#pragma once
// A style's scroll bar draws its lines a pixel at a time, in translucent colours; once one fill
// holds about a hundred such pixels, the raster engine splits it over the thread pool, whose
// threads would then wake at every repaint of a bar that moves by itself. Drawn into tiles of
// one image, each too small for that, the bar is then put on screen a row at a time. A
// rectangle's translucent corner may come out a shade apart where the tiles cut its edges.

#include <functional>

class QPainter;
class QRect;
class QWidget;

// Runs draw once per tile, on a painter set up as painter is for rect, and puts the result on
// painter. False, having drawn nothing, where the image would not land on the screen's pixels
// one to one (a fractional scale) or painter does not paint with the raster engine.
// Window thread.
bool drawInTiles(QPainter *painter, const QRect &rect, const QWidget *widget,
                 const std::function<void(QPainter *)> &draw);
