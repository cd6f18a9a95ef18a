#pragma once
// A picture-only button on a small raised face, the picture at its full 16 x 16 size (a tool
// button's style margins would shrink it to a few pixels). Takes no keyboard focus.

#include <QToolButton>

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(const QIcon &picture, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
