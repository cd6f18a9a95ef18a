#pragma once
// What assistive technology sees of the windows beyond Qt's own: the bars take a value set from
// outside as the user's own move of the thumb, read-outs are named by their captions and read
// out their value, the two tool windows are windows rather than anonymous panels, the lists name
// their rows, and no call from a screen reader waits for a box or dialog that it opens: presses
// and values set from outside act from the event loop, after the call has returned.

#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QLabel;
class QLineEdit;
class QWidget;
class ScrollBar;

// Installs the interfaces once per process; later calls do nothing.
void installAccessibility();

// The window's own command for a control, run by a press (of a picture button) or a value set
// (on a bar) from outside, in place of a click or a drag of the control. The value is the one
// the listener set: whole seconds on a bar that reads as time. Holds until the control goes.
void pressDoes(QAbstractButton *button, std::function<void()> command);
void valueDoes(ScrollBar *bar, std::function<void(int value)> command);

// A bar whose value means nothing to a listener (bytes of a song) reads as time instead.
struct TimeReading {
    std::function<int(int value)> seconds;  // whole seconds at a value of the bar
    std::function<int(int seconds)> value;  // the bar's value at a time
    std::function<QString(int value)> text; // what a listener hears, "1:23 of 3:05"
};
// The reading holds until the bar is destroyed. Such a bar tells its movement as time, in its
// description, and never as a bare number: at once when the user moves it or it is set, and of
// the movement it follows (below) only a jump.
void readAsTime(ScrollBar *bar, TimeReading reading);

// Moves a bar that follows something moving on its own (the playing song). Assistive
// technology hears nothing of that steady movement, only of a jump (a seek made elsewhere,
// another song).
void follow(ScrollBar *bar, int value);

// Tells assistive technology that the window's name (its caption) changed.
void tellNewName(QWidget *window);

// Has a screen reader say `text` wherever the focus is: shown as a notification of the window,
// which screen readers speak as it appears. For news that the object it concerns cannot carry
// (Qt 6.4's bridge sends a changed name or description as the object, which Orca cannot speak).
void announce(QWidget *window, const QString &text);

// Keeps the description of each of `widgets` telling how many songs `list` holds ("3 songs
// found", "1 song found", "no songs found" for `what` "found"), and so tells a listener of
// every change of it: one per change of the rows, once the handler that changed them is done.
// Holds while the list lives.
void describeRowCount(QAbstractItemView *list, QList<QWidget *> widgets, const QString &what);

// The line edit's gaining the focus by Tab is told before what the edit tells of its text's
// selection and caret, so that a screen reader takes the focus as new and reads the edit. Its
// text is selected as ever, a moment later.
void tellFocusFirst(QLineEdit *edit);

// Tells assistive technology that the read-out's whole text was replaced (a song started).
void tellNewText(QLabel *readOut);
