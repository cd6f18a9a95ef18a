/*
 * Renders a drawing callback into a temporary image of whole device pixels, one small square at a
 * time, then copies the finished image to the painter in a single call. Every check on the painter
 * comes before the first pixel.
 */
#include "TiledPaint.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kTile = 16; // device pixels: a tile's four edges stay under the engine's split

bool whole(qreal v)
{
    return v == std::floor(v);
}

} // namespace

bool drawInTiles(QPainter *painter, const QRect &rect, const QWidget *widget,
                 const std::function<void(QPainter *)> &draw)
{
    QPaintEngine *engine = painter->paintEngine();
    const QTransform device = painter->deviceTransform();
    const qreal scale = device.m11();
    // A type above TxScale means rotation, shear or perspective; a scale below 1 also covers
    // mirroring.
    if (!widget || !engine || engine->type() != QPaintEngine::Raster || rect.isEmpty()
        || device.type() > QTransform::TxScale || scale != device.m22() || scale < 1 || !whole(scale)
        || !whole(device.dx()) || !whole(device.dy()))
        return false;

    // The screen's own format, so that blending rounds as it would there.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    QPaintDevice *target = engine->paintDevice();
    if (target && target->devType() == QInternal::Image
        && static_cast<QImage *>(target)->format() == QImage::Format_RGB32)
        format = QImage::Format_RGB32;
    QImage bar(rect.size() * int(scale), format);
    bar.fill(widget->palette().color(widget->backgroundRole()));
    // A 100 x 17 rect at scale 2 makes a 200 x 34 image: 13 by 3 tiles, the last one 8 x 2.
    for (int y = 0; y < bar.height(); y += kTile) {
        for (int x = 0; x < bar.width(); x += kTile) {
            // A tile shares the bar's pixels and ends where it ends.
            QImage tile(bar.bits() + y * bar.bytesPerLine() + x * 4, qMin(kTile, bar.width() - x),
                        qMin(kTile, bar.height() - y), bar.bytesPerLine(), bar.format());
            QPainter p(&tile);
            p.setRenderHints(painter->renderHints());
            p.setFont(painter->font());
            // Points pass through these calls in reverse: at scale 2 and x = 16, a point 10 right
            // of rect's left edge lands at 20 - 16 = 4.
            p.translate(-x, -y);
            p.scale(scale, scale);
            p.translate(-rect.topLeft());
            draw(&p);
        }
    }
    // Makes the image measure rect's size in logical units.
    bar.setDevicePixelRatio(scale);
    painter->drawImage(rect.topLeft(), bar);
    return true;
}
