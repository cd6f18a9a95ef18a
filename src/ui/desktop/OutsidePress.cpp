#include "OutsidePress.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

namespace {

class PressedFromOutside final : public QObject {
public:
    static void note(QWidget *target)
    {
        PressedFromOutside *guard = nullptr;
        for (QObject *child : target->children()) {
            if ((guard = dynamic_cast<PressedFromOutside *>(child)))
                break;
        }
        if (!guard) {
            guard = new PressedFromOutside(target);
            target->installEventFilter(guard);
        }
        guard->m_since.start();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_held = m_since.isValid() && m_since.elapsed() < kSameGestureMs;
            return m_held;
        case QEvent::MouseButtonRelease: {
            // The release of a press held back here goes too, however late, or a button would
            // stay down.
            const bool held = m_held;
            m_held = false;
            return held;
        }
        default:
            return false;
        }
    }

private:
    // Orca's clicks were seen to come a few milliseconds after the action; a user's own click
    // on the control so soon after a reader pressed it is not to be expected.
    static constexpr qint64 kSameGestureMs = 1000;

    explicit PressedFromOutside(QObject *target) : QObject(target) {}

    QElapsedTimer m_since;
    bool m_held = false;
};


} // namespace

void clicksJoinPressFromOutside(QWidget *target)
{
    PressedFromOutside::note(target);
}
