#pragma once
// What assistive technology hears, in process: while a Heard lives, every accessibility event is
// recorded with what it names at that moment (the row's title for an event about a list row).

#include <QAccessible>
#include <QAccessibleInterface>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTest>

#include <optional>

class Heard {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        int child;
        QString name;     // of the row for row events; of the object otherwise
        QVariant value;   // ValueChanged
        QString inserted; // TextUpdated
        QString description; // DescriptionChanged: the description it then tells
    };

    Heard()
    {
        // Qt tells nothing until a bridge to assistive technology is up; on a desktop session with
        // an accessibility bus that takes a moment.
        QElapsedTimer waited;
        waited.start();
        while (!QAccessible::isActive() && waited.elapsed() < 10000)
            QTest::qWait(20);
        if (!QAccessible::isActive())
            qFatal("no accessibility bridge: run under tests/ui/atspi_session.sh");
        events().clear();
        m_previous = QAccessible::installUpdateHandler(&Heard::record);
    }
    ~Heard()
    {
        QAccessible::installUpdateHandler(m_previous);
        events().clear();
    }
    Heard(const Heard &) = delete;
    Heard &operator=(const Heard &) = delete;

    void clear() { events().clear(); }
    const QList<Event> &all() const { return events(); }

    QList<Event> about(const QObject *object, QAccessible::Event type) const
    {
        QList<Event> out;
        for (const Event &e : events()) {
            if (e.object == object && e.type == type)
                out.append(e);
        }
        return out;
    }
    std::optional<Event> last(const QObject *object, QAccessible::Event type) const
    {
        const QList<Event> list = about(object, type);
        return list.isEmpty() ? std::nullopt : std::optional<Event>(list.last());
    }

private:
    static QList<Event> &events()
    {
        static QList<Event> list;
        return list;
    }
    static void record(QAccessibleEvent *event)
    {
        Event e{event->type(), event->object(), event->child(), {}, {}, {}, {}};
        switch (event->type()) {
        case QAccessible::Focus:
        case QAccessible::Selection:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
            if (QAccessibleInterface *i = event->accessibleInterface())
                e.name = i->text(QAccessible::Name);
            break;
        case QAccessible::ValueChanged:
            // The bridge passes on news of a value only from an object with a value to read.
            if (QAccessibleInterface *i = event->accessibleInterface(); !i || !i->valueInterface())
                return;
            e.value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
            break;
        case QAccessible::DescriptionChanged:
            if (QAccessibleInterface *i = event->accessibleInterface())
                e.description = i->text(QAccessible::Description);
            break;
        case QAccessible::TextUpdated:
            e.inserted = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
            break;
        default:
            break;
        }
        events().append(e);
    }

    QAccessible::UpdateHandler m_previous = nullptr;
};
