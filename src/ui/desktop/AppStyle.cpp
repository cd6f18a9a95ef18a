/*
 * Hands out the two tool bar extension icons as an engine that knows only the base style and which
 * icon is wanted, so no picture is read until one is painted or measured. The engine's drawing and
 * size calls go through icon(), which fetches the real icon once and keeps it. Scroll bars are
 * offered to drawInTiles() first; other controls, and scroll bars it turns down, are drawn in one
 * go.
 */
#include "AppStyle.h"

#include "TiledPaint.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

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

    // The copy shares what was already fetched; one made before the first use asks the style for
    // itself.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon &icon()
    {
        // Asked once only: m_loaded is set even if the style is already gone, and m_icon then
        // stays null.
        if (!m_loaded && m_style)
            m_icon = m_style->standardIcon(m_which);
        m_loaded = true;
        return m_icon;
    }

    // Becomes null when the style is destroyed, which an icon still held can outlive.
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
    // The engine gets the base style: asking this one would only return another deferred icon.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton
        || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                  QPainter *painter, const QWidget *widget) const
{
    const auto draw = [&](QPainter *p) { QProxyStyle::drawComplexControl(control, option, p, widget); };
    if (control != CC_ScrollBar || !drawInTiles(painter, option->rect, widget, draw))
        draw(painter);
}
