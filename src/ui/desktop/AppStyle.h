#pragma once

#include <QProxyStyle>

// The desktop's own style, except that the menu bar's overflow arrows are read only when first
// drawn. Building the menu bar asks for them, and reading their pictures makes Qt load every
// image-format plugin (SVG among them) to learn what format they are in; with one menu in a
// fixed-size window the arrow is never shown. Scroll bars are drawn in tiles (TiledPaint.h).
class AppStyle : public QProxyStyle
{
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
};
