// What a listener is told that no object of the window carries on its own: announcements, the
// count of a list's songs, the focus of a search edit reached by Tab (Accessible.h).

#include "Accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// What announce() shows: nothing on the screen (no size, nothing painted), a notification for a
// screen reader.
class Announcement final : public QWidget {
    Q_OBJECT
public:
    explicit Announcement(QWidget *window) : QWidget(window)
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        m_withdraw.setSingleShot(true);
        m_withdraw.setInterval(2000);
        connect(&m_withdraw, &QTimer::timeout, this, &QWidget::hide);
    }

    void say(const QString &text)
    {
        hide(); // a notification is spoken as it appears
        setAccessibleName(text);
        show();
        m_withdraw.start();
    }

private:
    QTimer m_withdraw;
};

void announce(QWidget *window, const QString &text)
{
    if (!window || !QAccessible::isActive())
        return;
    Announcement *announcement = window->findChild<Announcement *>(QString(), Qt::FindDirectChildrenOnly);
    if (!announcement)
        announcement = new Announcement(window);
    announcement->say(text);
}

void describeRowCount(QAbstractItemView *list, QList<QWidget *> widgets, const QString &what)
{
    const auto text = [what](int rows) {
        if (rows == 0)
            return QStringLiteral("no songs %1").arg(what);
        return rows == 1 ? QStringLiteral("1 song %1").arg(what) : QStringLiteral("%1 songs %2").arg(rows).arg(what);
    };
    QAbstractItemModel *model = list->model();
    if (!model)
        return;
    const auto describe = [list, widgets = QList<QPointer<QWidget>>(widgets.begin(), widgets.end()), text] {
        const int rows = list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
        bool focused = false;
        for (QWidget *w : widgets) {
            if (!w || w->accessibleDescription() == text(rows))
                continue;
            w->setAccessibleDescription(text(rows)); // Qt tells the change
            focused = focused || w->hasFocus() || (w == list && w->window()->isActiveWindow());
        }
        if (focused)
            announce(list->window(), text(rows));
    };
    describe();
    // A search empties its results and fills them again: one change for the listener.
    auto *pending = new QObject(list);
    const auto later = [pending, describe] {
        if (pending->property("due").toBool())
            return;
        pending->setProperty("due", true);
        QMetaObject::invokeMethod(
            pending,
            [pending, describe] {
                pending->setProperty("due", false);
                describe();
            },
            Qt::QueuedConnection);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, later);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, pending, later);
    QObject::connect(model, &QAbstractItemModel::modelReset, pending, later);
}

namespace {

// An edit reached by Tab selects its text as it gains the focus, and tells of that selection
// and its caret before Qt tells of the focus; a screen reader then takes the focus for one it
// knew already and says nothing. With a listener, the edit takes the focus as any other gain of
// it, and selects its text once the focus has been told.
class FocusFirst final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit || event->type() != QEvent::FocusIn || !QAccessible::isActive())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        QFocusEvent other(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(edit, &other);
        QMetaObject::invokeMethod(
            edit,
            [edit = QPointer<QLineEdit>(edit)] {
                if (edit && edit->hasFocus())
                    edit->selectAll();
            },
            Qt::QueuedConnection);
        return true;
    }
};

} // namespace

void tellFocusFirst(QLineEdit *edit)
{
    edit->installEventFilter(new FocusFirst(edit));
}

#include "AccessibleNews.moc"
