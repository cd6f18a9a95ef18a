/*
 * Styles widgets passed in from outside by changing their frame settings or palette, with the full
 * lime-on-black look built on top of the entries-only one.
 */
#include "Look.h"

#include <QFrame>
#include <QPalette>
#include <QRect>

namespace Look {

void raisePanel(QFrame *frame)
{
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
}

QFrame *raisedPanel(QWidget *parent, const QRect &rect)
{
    auto *frame = new QFrame(parent);
    raisePanel(frame);
    frame->setGeometry(rect);
    return frame;
}

void limeOnBlackEntries(QWidget *widget)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, kLime);
    widget->setPalette(p);
}

void limeOnBlack(QWidget *widget)
{
    limeOnBlackEntries(widget);
    // Fetched anew: a copy taken before the call above would put the old Base and Text back.
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, kLime);
    widget->setPalette(p);
}

} // namespace Look
