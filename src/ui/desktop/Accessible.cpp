#include "Accessible.h"

#include "AccessibleList.h"
#include "OutsidePress.h"
#include "ReadOut.h"
#include "ScrollBar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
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
    // Where the text stands on the screen: a screen reader's review of the window places it there.
    QRect characterRect(int offset) const override { return textRect(offset); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

protected:
    virtual QString readText() const = 0;
    // The screen rectangle of the character at offset.
    virtual QRect textRect(int offset) const = 0;
};

// What a bar that reads as time tells a listener. Its value counts bytes, and its news of it
// would be a bare number: its movement is told as time instead, in its description ("0:46 of
// 3:10"), when the user moves it, when it is set from outside, and when it jumps (a seek made
// elsewhere, another song); the playing song's own steady movement is not told.
class BarSpeech final : public QObject {
public:
    BarSpeech(ScrollBar *bar, TimeReading reading) : QObject(bar), reading(std::move(reading)), m_settled(bar->value())
    {
        m_clock.start();
        // After the window's own handlers of the change: the read-outs are up to date.
        connect(bar, &ScrollBar::changed, this, [this, bar] { changed(bar); });
    }

    static BarSpeech *of(const ScrollBar *bar)
    {
        for (QObject *child : bar->children()) {
            if (auto *speech = dynamic_cast<BarSpeech *>(child))
                return speech;
        }
        return nullptr;
    }

    // True between the bar storing a new value and the end of its change: the news Qt sends of
    // the value at that moment is not passed on as a number.
    bool changing(const ScrollBar *bar) const { return bar->value() != m_settled; }

    void follow(ScrollBar *bar, int value)
    {
        m_following = true;
        m_changedNow = false;
        bar->setValue(value);
        m_following = false;
        if (!m_changedNow)
            noteFollowed(value); // standing still while paused is the song's own movement too
    }

    const TimeReading reading;

private:
    static constexpr double kJumpSeconds = 2.0;

    void changed(ScrollBar *bar)
    {
        m_settled = bar->value();
        m_changedNow = m_following;
        if (m_following && !noteFollowed(m_settled))
            return;
        if (!m_following)
            noteFollowed(m_settled); // a move of the user's or the program's is where it stands now
        QAccessibleEvent news(bar, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&news);
        if (bar->hasFocus())
            announce(bar->window(), reading.text(m_settled));
    }

    // Records where the song's movement put the bar; true when that was a jump rather than the
    // time that passed since the last move.
    bool noteFollowed(int value)
    {
        const qint64 now = m_clock.elapsed();
        const int seconds = reading.seconds(value);
        const bool jumped = m_followedAt >= 0
            && qAbs(seconds - m_followedSeconds - (now - m_followedAt) / 1000.0) > kJumpSeconds;
        m_followedSeconds = seconds;
        m_followedAt = now;
        return jumped;
    }

    QElapsedTimer m_clock;
    int m_settled;
    bool m_following = false;
    bool m_changedNow = false;
    qint64 m_followedAt = -1;
    int m_followedSeconds = 0;
};

// A bar: its value as the user moves it (whole seconds on a bar that reads as time), and as its
// text its name and what the value reads, so that a review of the window finds it by name.
class BarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface, public ReadOnlyText {
public:
    explicit BarAccessible(ScrollBar *bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            // Qt tells of every new value as it is stored; on a bar that reads as time that news
            // goes no further (no value to read with it), and the time is told instead.
            const BarSpeech *speech = BarSpeech::of(bar());
            return speech && speech->changing(bar()) ? nullptr : static_cast<QAccessibleValueInterface *>(this);
        }
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return valueText();
        if (t == QAccessible::Description && reading())
            return valueText();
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
        const QString value = valueText();
        const QString name = QAccessibleWidget::text(QAccessible::Name);
        return value.isEmpty() ? name : name + QLatin1Char(' ') + value;
    }
    QRect textRect(int) const override { return rect(); }

private:
    ScrollBar *bar() const { return static_cast<ScrollBar *>(widget()); }
    const TimeReading *reading() const
    {
        const BarSpeech *speech = BarSpeech::of(bar());
        return speech ? &speech->reading : nullptr;
    }
    QString valueText() const
    {
        const TimeReading *time = reading();
        return time ? time->text(bar()->value()) : QString::number(bar()->value());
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
    QString readText() const override { return label()->text(); }
    // The text is drawn on one line, centred in the panel.
    QRect textRect(int offset) const override
    {
        const QString text = readText();
        const QFontMetrics metrics(label()->font());
        const QRect box = label()->contentsRect();
        const int width = metrics.horizontalAdvance(text);
        const int left = box.left() + (box.width() - width) / 2 + metrics.horizontalAdvance(text.left(offset));
        const int advance = offset < text.size() ? metrics.horizontalAdvance(text.at(offset)) : 0;
        const QRect r(left, box.top() + (box.height() - metrics.height()) / 2, qMax(1, advance), metrics.height());
        return {label()->mapToGlobal(r.topLeft()), r.size()};
    }

private:
    const ReadOut *label() const { return static_cast<const ReadOut *>(widget()); }
};

// A picture button or a check box pressed from outside: clicked from the event loop (Qt's own
// tool button interface clicks at once, and a box the click opens would hold the caller).
class PressLaterAccessible final : public QAccessibleWidget {
public:
    PressLaterAccessible(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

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
    // "Click" as well: the name a screen reader asks for first when its review clicks an item.
    static QString clickAction() { return QStringLiteral("Click"); }
    QStringList actionNames() const override
    {
        QStringList names{pressAction(), clickAction()};
        if (button()->isCheckable())
            names.append(toggleAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() && name != clickAction() && name != toggleAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QAbstractButton *b = button();
        clicksJoinPressFromOutside(b);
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
        return new PressLaterAccessible(static_cast<QAbstractButton *>(object), QAccessible::Button);
    // A review's held-back clicks would toggle it back: its click joins them, as a button's does.
    if (className == QLatin1String("QCheckBox"))
        return new PressLaterAccessible(static_cast<QAbstractButton *>(object), QAccessible::CheckBox);
    // Its rows by the view's own numbering: Qt has an interface for its own views only.
    if (className == QLatin1String("UniformListView"))
        return newListAccessible(static_cast<QAbstractItemView *>(object));
    // A plain panel holds controls; Qt shows it as a frame, which a screen reader takes for a
    // window of its own and keeps its review inside it.
    if (className == QLatin1String("Announcement"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    if (className == QLatin1String("QFrame"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Pane);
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
        // Qt's bridge warns of each value it is not given to pass on: the position bar's, held
        // back on purpose, twice a second while a song plays. Its warnings are kept like the
        // program's own, off unless QT_LOGGING_RULES asks for them (which takes precedence).
        QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=false"));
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
    delete BarSpeech::of(bar);
    new BarSpeech(bar, std::move(reading));
}

void follow(ScrollBar *bar, int value)
{
    if (BarSpeech *speech = BarSpeech::of(bar))
        speech->follow(bar, value);
    else
        bar->setValue(value);
}

void tellNewName(QWidget *window)
{
    QAccessibleEvent event(window, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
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
