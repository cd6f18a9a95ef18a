/*
 * Replaces the style's tool button painting with a plain fill, a centred icon and a one-pixel
 * shade panel, drawn last so that its edge stays on top.
 */
#include "SpeedButton.h"

#include <QPainter>
#include <qdrawutil.h>

SpeedButton::SpeedButton(const QIcon &picture, QWidget *parent) : QToolButton(parent)
{
    setIcon(picture);
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void SpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    const bool down = isDown();
    p.fillRect(r, palette().color(QPalette::Button));
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap picture = icon().pixmap(iconSize(), devicePixelRatio(), mode);
    // In a 24-pixel-wide button the 16-pixel icon starts at 4, or at 5 while pressed.
    const QPoint at((width() - iconSize().width()) / 2 + (down ? 1 : 0),
                    (height() - iconSize().height()) / 2 + (down ? 1 : 0));
    p.drawPixmap(at, picture);
    qDrawShadePanel(&p, r, palette(), down, 1);
}
