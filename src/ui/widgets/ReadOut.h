#pragma once
// A read-out panel: a label showing a value. Assistive technology hears its caption as its
// name and the value as its text.

#include <QLabel>

class ReadOut : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};
