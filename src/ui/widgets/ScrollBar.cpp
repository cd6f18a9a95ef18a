#include "ScrollBar.h"

#include "TiledPaint.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QTimer>
#include <QWheelEvent>

namespace {

// A left click on the track must page by the large step, as the handlers expect, even under a
// style that would jump the thumb to the pointer.
class PagingStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto draw = [&](QPainter *p) { QProxyStyle::drawComplexControl(control, option, p, widget); };
        if (control != CC_ScrollBar || !drawInTiles(painter, option->rect, widget, draw))
            draw(painter); // the position bar's repaints stay on the window thread
    }
};

QStyle *pagingStyle()
{
    // Shared by every bar and owned by the application: a widget does not own its style.
    static QPointer<QStyle> style;
    if (!style) {
        style = new PagingStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Long enough for the press of an auto-repeat pair to follow its release on a busy machine,
// short enough that the seek after a real release is not felt.
constexpr int kRepeatPairMs = 60;

int codeOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollBar::LineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollBar::LineRight;
    case QAbstractSlider::SliderPageStepSub: return ScrollBar::PageLeft;
    case QAbstractSlider::SliderPageStepAdd: return ScrollBar::PageRight;
    case QAbstractSlider::SliderMove: return ScrollBar::ThumbTrack;
    case QAbstractSlider::SliderToMinimum: return ScrollBar::Start;
    case QAbstractSlider::SliderToMaximum: return ScrollBar::End;
    default: return -1;
    }
}

} // namespace

ScrollBar::ScrollBar(QWidget *parent) : QScrollBar(parent)
{
    setStyle(pagingStyle());
    // Its menu ("Scroll here", ...) would scroll with no release to end the action.
    setContextMenuPolicy(Qt::NoContextMenu);

    // Qt emits actionTriggered after moving sliderPosition but before storing the value, which
    // is the moment a scroll event belongs to; valueChanged then follows only on a real change.
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar::onAction);
    connect(this, &QAbstractSlider::valueChanged, this, &ScrollBar::changed);
    // Grabbing the thumb is already tracking, so the position timer lets go of the bar at once.
    connect(this, &QAbstractSlider::sliderPressed, this,
            [this] { emit scrolled(ThumbTrack, sliderPosition()); });

    m_releaseWait = new QTimer(this);
    m_releaseWait->setSingleShot(true);
    m_releaseWait->setInterval(kRepeatPairMs);
    connect(m_releaseWait, &QTimer::timeout, this, &ScrollBar::flushKeyRelease);
}

void ScrollBar::flushKeyRelease()
{
    if (m_releaseTime == 0)
        return;
    m_releaseWait->stop();
    m_releaseTime = 0;
    m_scrollKey = 0;
    endScroll();
}

void ScrollBar::onAction(int action)
{
    const int code = codeOf(action);
    if (code < 0)
        return;
    m_scrolledNow = true;
    emit scrolled(code, sliderPosition());
}

void ScrollBar::moveTo(int position)
{
    flushKeyRelease();
    position = qBound(minimum(), position, maximum());
    emit scrolled(ThumbTrack, position);
    setValue(position);
    emit scrolled(ThumbPosition, value());
    endScroll();
}

void ScrollBar::endScroll()
{
    emit scrolled(EndScroll, value());
}

bool ScrollBar::event(QEvent *event)
{
    // A box opened while the button is held (a song that failed to start) takes the release:
    // end the action now, as if let go here, instead of leaving the bar held for good.
    if (event->type() == QEvent::WindowBlocked && m_mouseAction) {
        const QPointF at = mapFromGlobal(QCursor::pos());
        QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        mouseReleaseEvent(&release);
    }
    return QScrollBar::event(event);
}

void ScrollBar::mousePressEvent(QMouseEvent *event)
{
    flushKeyRelease();
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        m_mouseAction = true;
    QScrollBar::mousePressEvent(event);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    const bool thumbHeld = isSliderDown();
    QScrollBar::mouseReleaseEvent(event);
    if (!m_mouseAction || event->buttons() != Qt::NoButton)
        return;
    m_mouseAction = false;
    if (thumbHeld)
        emit scrolled(ThumbPosition, value());
    endScroll();
}

void ScrollBar::keyPressEvent(QKeyEvent *event)
{
    if (m_releaseTime != 0) {
        // The held-back release and this press share their timestamp: an auto-repeat, and the
        // action goes on. Anything else means the key really was released.
        if (event->key() == m_scrollKey && event->timestamp() == m_releaseTime) {
            m_releaseWait->stop();
            m_releaseTime = 0;
        } else {
            flushKeyRelease();
        }
    }
    m_scrolledNow = false;
    // QScrollBar inverts its keys, so a horizontal bar would step right on Left; and it would
    // step right on Down and Page Down, which a listener who hears a value takes for "less".
    const auto action = [](int key) {
        switch (key) {
        case Qt::Key_Left: case Qt::Key_Down: return SliderSingleStepSub;
        case Qt::Key_Right: case Qt::Key_Up: return SliderSingleStepAdd;
        case Qt::Key_PageDown: return SliderPageStepSub;
        case Qt::Key_PageUp: return SliderPageStepAdd;
        default: return SliderNoAction;
        }
    };
    const SliderAction step = orientation() == Qt::Horizontal ? action(event->key()) : SliderNoAction;
    if (step != SliderNoAction)
        triggerAction(step);
    else
        QScrollBar::keyPressEvent(event);
    if (m_scrolledNow && !m_scrollKey)
        m_scrollKey = event->key();
}

void ScrollBar::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat() || event->key() != m_scrollKey || m_releaseTime != 0) {
        QScrollBar::keyReleaseEvent(event);
        return;
    }
    // Only the real release ends the action; a press with the same timestamp may still follow.
    // A timestamp of 0 (a synthesized event) has no pair to wait for.
    if (event->timestamp() == 0) {
        m_scrollKey = 0;
        endScroll();
        return;
    }
    m_releaseTime = event->timestamp();
    m_releaseWait->start();
}

void ScrollBar::wheelEvent(QWheelEvent *event)
{
    // A wheel turn has no release: each one is a whole action.
    flushKeyRelease();
    m_scrolledNow = false;
    QScrollBar::wheelEvent(event);
    if (m_scrolledNow)
        endScroll();
}

void ScrollBar::focusOutEvent(QFocusEvent *event)
{
    // The key's release will go elsewhere; close the action now rather than leave it open.
    if (m_scrollKey) {
        m_releaseWait->stop();
        m_releaseTime = 0;
        m_scrollKey = 0;
        endScroll();
    }
    QScrollBar::focusOutEvent(event);
}
