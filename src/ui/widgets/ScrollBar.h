#pragma once
// A horizontal scroll bar with the program's scroll-event model: every user action produces
// scroll events with a code and the new position, and ends with one end-of-scroll event (code 8)
// when the mouse button or key is released. The stored position is updated after the scroll
// handler ran; changed() fires when the stored position differs from the previous one, also
// when the program sets it. A held key is one action, however often the keyboard repeats it.

#include <QScrollBar>

class QTimer;

class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    enum Code {
        LineLeft = 0, LineRight = 1, PageLeft = 2, PageRight = 3,
        ThumbPosition = 4, ThumbTrack = 5, Start = 6, End = 7, EndScroll = 8
    };

    explicit ScrollBar(QWidget *parent = nullptr);

    // One whole action that leaves the thumb at position, as a drag and release there would:
    // for a value set from outside the bar (assistive technology).
    void moveTo(int position);

signals:
    // Before the stored position changes: code and the position the action moves to.
    void scrolled(int code, int position);
    // After the stored position changed.
    void changed();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onAction(int action);
    void endScroll();
    // Ends a key action whose release was held back, if one is.
    void flushKeyRelease();

    bool m_mouseAction = false; // a button went down on the bar and is still held
    int m_scrollKey = 0;        // the key whose press scrolled the bar, until it is released
    bool m_scrolledNow = false; // set by every action; tells an event whether it scrolled
    // X auto-repeat sends a release and a press with one timestamp; the press may not have
    // arrived yet when the release is handled, so a release waits briefly for its pair.
    QTimer *m_releaseWait = nullptr;
    quint64 m_releaseTime = 0;
};
