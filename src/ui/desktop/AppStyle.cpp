#include "AppStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// Stands in for a standard icon and asks the style for it at the first use.
class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(QStyle *style, QStyle::StandardPixmap which)
        : m_style(style)
        , m_which(which)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_loaded && m_style)
            m_icon = m_style->standardIcon(m_which);
        m_loaded = true;
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

AppStyle::AppStyle() = default;

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                             const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton
        || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

// The style draws a scroll bar's lines a pixel at a time, in translucent colours; once one
// fill holds about a hundred such pixels, the raster engine splits it over the thread pool,
// whose threads would then wake at every repaint of the position bar. Drawn into tiles of one
// image, each too small for that, the bar is then put on screen a row at a time, on this thread.
void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                  QPainter *painter, const QWidget *widget) const
{
    QPaintEngine *engine = painter->paintEngine();
    const QTransform device = painter->deviceTransform();
    const qreal scale = device.m11();
    // Only where the image's pixels land on the screen's one to one.
    const bool exact = device.type() <= QTransform::TxScale && scale == device.m22() && scale >= 1
        && scale == std::floor(scale) && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    if (control != CC_ScrollBar || !engine || engine->type() != QPaintEngine::Raster || !exact || !widget) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    constexpr int kTile = 16; // device pixels; a tile's four edges stay under the engine's split
    const QRect all = option->rect;
    // The screen's own format, so that blending rounds as it would there.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (engine->paintDevice() && engine->paintDevice()->devType() == QInternal::Image)
        format = static_cast<QImage *>(engine->paintDevice())->format();
    if (format != QImage::Format_RGB32)
        format = QImage::Format_ARGB32_Premultiplied;
    QImage bar(all.size() * int(scale), format);
    bar.fill(widget->palette().color(widget->backgroundRole()));
    for (int y = 0; y < bar.height(); y += kTile) {
        for (int x = 0; x < bar.width(); x += kTile) {
            // A tile shares the bar's pixels and ends where it ends.
            QImage tile(bar.bits() + y * bar.bytesPerLine() + x * 4, qMin(kTile, bar.width() - x),
                        qMin(kTile, bar.height() - y), bar.bytesPerLine(), bar.format());
            QPainter p(&tile);
            p.setRenderHints(painter->renderHints());
            p.translate(-x, -y);
            p.scale(scale, scale);
            p.translate(-all.topLeft());
            p.setFont(painter->font());
            QProxyStyle::drawComplexControl(control, option, &p, widget);
        }
    }
    bar.setDevicePixelRatio(scale);
    painter->drawImage(all.topLeft(), bar);
}
