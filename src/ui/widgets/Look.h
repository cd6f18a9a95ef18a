#pragma once
// The program's look in one place: lime text on black for the lists, read-outs and search
// lines; panels with a raised one-pixel bevel; one row height for every list.

#include <QColor>

class QFrame;
class QRect;
class QWidget;

namespace Look {

inline const QColor kLime{0, 255, 0};
inline constexpr int kRowHeight = 13;

// Gives frame the raised one-pixel bevel of a panel.
void raisePanel(QFrame *frame);
// A new panel at rect of parent.
QFrame *raisedPanel(QWidget *parent, const QRect &rect);
// Lime on black, for what the widget paints as text and as editable text alike.
void limeOnBlack(QWidget *widget);
// Lime on black for the entries of a list or an edit line only: its frame keeps the window's
// colours.
void limeOnBlackEntries(QWidget *widget);

} // namespace Look
