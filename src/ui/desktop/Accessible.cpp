#include "Accessible.h"

#include "AccessibleList.h"
#include "ReadOut.h"
#include "ScrollBar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

#include <optional>

namespace {

// A call from assistive technology returns before what it asked for runs: a box or dialog that
// the click opens would otherwise keep the screen reader waiting until the user closes it.
// Nothing runs while the window is locked, at the call or when its turn comes.
template <class F>
void actLater(QWidget *widget, F &&act)
{
    if (!widget->isEnabled() || !widget->window()->isEnabled())
        return;
    QMetaObject::invokeMethod(
        widget,
        [widget, act = std::forward<F>(act)] {
            if (widget->isEnabled() && widget->window()->isEnabled())
                act();
        },
        Qt::QueuedConnection);
}

// The window's own command behind a control: what a press, or a value set from outside, runs
// instead of a click or a drag of the control.
class Command final : public QObject {
public:
    Command(QObject *control, std::function<void(int)> run) : QObject(control), run(std::move(run)) {}

    static Command *of(const QObject *control)
    {
        for (QObject *child : control->children()) {
            if (auto *command = dynamic_cast<Command *>(child))
                return command;
        }
        return nullptr;
    }

    const std::function<void(int)> run;
};

// Text a listener reads and cannot change: no selection and no caret.
class ReadOnlyText : public QAccessibleTextInterface {
public:
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = readText();
        startOffset = qBound(0, startOffset, int(all.size()));
        endOffset = qBound(startOffset, endOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(readText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

protected:
    virtual QString readText() const = 0;
};

// What a bar knows beyond its value for a listener: how it reads as time, and how recently a
// listener heard of its movement.
class BarSpeech final : public QObject {
public:
    explicit BarSpeech(ScrollBar *bar) : QObject(bar) { m_clock.start(); }

    static BarSpeech *of(ScrollBar *bar, bool make)
    {
        for (QObject *child : bar->children()) {
            if (auto *speech = dynamic_cast<BarSpeech *>(child))
                return speech;
        }
        return make ? new BarSpeech(bar) : nullptr;
    }

    std::optional<TimeReading> reading;

    // Whether a move of the bar to value, not made by the user, is worth telling.
    bool worthTelling(int value)
    {
        const qint64 now = m_clock.elapsed();
        bool jumped = false;
        if (reading) {
            // Playing moves the bar by the time that passed; anything else is a seek or a new song.
            const int seconds = reading->seconds(value);
            if (m_followedAt >= 0)
                jumped = qAbs(seconds - m_followedSeconds - (now - m_followedAt) / 1000.0) > kJumpSeconds;
            m_followedSeconds = seconds;
            m_followedAt = now;
        }
        if (jumped || m_toldAt < 0 || now - m_toldAt >= kQuietMs) {
            m_toldAt = now;
            return true;
        }
        return false;
    }

private:
    static constexpr qint64 kQuietMs = 10000;
    static constexpr double kJumpSeconds = 2.0;

    QElapsedTimer m_clock;
    qint64 m_toldAt = -1;
    qint64 m_followedAt = -1;
    int m_followedSeconds = 0;
};

// While alive, assistive technology hears nothing of one bar's value or description; every
// other event goes on to where it would have gone.
class QuietBar {
public:
    explicit QuietBar(const QObject *bar)
    {
        s_bar = bar;
        s_previous = QAccessible::installUpdateHandler(&QuietBar::handle);
    }
    ~QuietBar()
    {
        QAccessible::installUpdateHandler(s_previous);
        s_bar = nullptr;
        s_previous = nullptr;
    }
    QuietBar(const QuietBar &) = delete;
    QuietBar &operator=(const QuietBar &) = delete;

private:
    static void handle(QAccessibleEvent *event)
    {
        if (event->object() == s_bar
            && (event->type() == QAccessible::ValueChanged || event->type() == QAccessible::DescriptionChanged))
            return;
        if (s_previous) {
            s_previous(event);
            return;
        }
        // No handler was installed before this one: the event goes to the platform's bridge by
        // Qt's own path, with this handler out of the way for that moment.
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&QuietBar::handle);
    }

    static inline const QObject *s_bar = nullptr;
    static inline QAccessible::UpdateHandler s_previous = nullptr;
};

class BarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface, public ReadOnlyText {
public:
    explicit BarAccessible(ScrollBar *bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        if (type == QAccessible::TextInterface && reading())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return readText();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return spoken(bar()->value()); }
    // Goes through the same scroll events as a drag of the thumb, so the handlers act on it.
    void setCurrentValue(const QVariant &value) override
    {
        ScrollBar *b = bar();
        if (Command *command = Command::of(b)) {
            const int spokenValue = value.toInt();
            actLater(b, [command, spokenValue] { command->run(spokenValue); });
            return;
        }
        const TimeReading *time = reading();
        const int target = time ? time->value(value.toInt()) : value.toInt();
        actLater(b, [b, target] { b->moveTo(target); });
    }
    QVariant maximumValue() const override { return spoken(bar()->maximum()); }
    QVariant minimumValue() const override { return spoken(bar()->minimum()); }
    QVariant minimumStepSize() const override { return reading() ? 1 : bar()->singleStep(); }

protected:
    QString readText() const override
    {
        const TimeReading *time = reading();
        return time ? time->text(bar()->value()) : QString::number(bar()->value());
    }

private:
    ScrollBar *bar() const { return static_cast<ScrollBar *>(widget()); }
    const TimeReading *reading() const
    {
        const BarSpeech *speech = BarSpeech::of(bar(), false);
        return speech && speech->reading ? &*speech->reading : nullptr;
    }
    int spoken(int value) const
    {
        const TimeReading *time = reading();
        return time ? time->seconds(value) : value;
    }
};

class ReadOutAccessible final : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit ReadOutAccessible(ReadOut *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return readText();
        return QAccessibleWidget::text(t);
    }

protected:
    QString readText() const override { return static_cast<ReadOut *>(widget())->text(); }
};

// A picture button pressed from outside: clicked from the event loop (Qt's own tool button
// interface clicks at once, and a box the click opens would hold the caller).
class PressLaterAccessible final : public QAccessibleWidget {
public:
    explicit PressLaterAccessible(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? button()->text() : text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QAbstractButton *b = button();
        if (Command *command = Command::of(b)) {
            actLater(b, [command] { command->run(0); });
            return;
        }
        actLater(b, [b] { b->click(); });
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ScrollBar"))
        return new BarAccessible(static_cast<ScrollBar *>(object));
    if (className == QLatin1String("ReadOut"))
        return new ReadOutAccessible(static_cast<ReadOut *>(object));
    if (className == QLatin1String("SpeedButton"))
        return new PressLaterAccessible(static_cast<QAbstractButton *>(object));
    // Its rows by the view's own numbering: Qt's list finds rows through a layout this view
    // never builds.
    if (className == QLatin1String("UniformListView"))
        return newListAccessible(static_cast<QAbstractItemView *>(object));
    // Top-level widgets of their own kind; Qt would show them as unnamed panels.
    if (className == QLatin1String("TJump") || className == QLatin1String("TEnq"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void pressDoes(QAbstractButton *button, std::function<void()> command)
{
    new Command(button, [command = std::move(command)](int) { command(); });
}

void valueDoes(ScrollBar *bar, std::function<void(int value)> command)
{
    new Command(bar, std::move(command));
}

void readAsTime(ScrollBar *bar, TimeReading reading)
{
    BarSpeech::of(bar, true)->reading = std::move(reading);
}

void follow(ScrollBar *bar, int value)
{
    if (!BarSpeech::of(bar, true)->worthTelling(value) && QAccessible::isActive()) {
        const QuietBar quiet(bar);
        bar->setValue(value);
        return;
    }
    bar->setValue(value);
}

void tellNewText(QLabel *readOut)
{
    // The text last told, so that a listener hears what was replaced as well as what came.
    static const char kTold[] = "tumblewickToldText";
    const QString before = readOut->property(kTold).toString();
    readOut->setProperty(kTold, readOut->text());
    QAccessibleTextUpdateEvent event(readOut, 0, before, readOut->text());
    QAccessible::updateAccessibility(&event);
}
