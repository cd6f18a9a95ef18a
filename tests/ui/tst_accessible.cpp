// What assistive technology finds in the windows: every control named and of its kind, the
// read-outs named by their captions with their value as text, and values set from outside
// acting as the user's own move of the bar, a press as a click.

#include "DevicePeak.h"
#include "ScrollBar.h"
#include "Windows4.h"
#include "audio.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <functional>

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

QAccessibleInterface *of(QObject *o)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(o);
    if (!i)
        qFatal("no accessible interface for %s", o->metaObject()->className());
    return i;
}

using Widget = std::function<QObject *()>;

} // namespace

Q_DECLARE_METATYPE(Widget)

class TestAccessible : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() { m_w.reset(); }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<Widget>("widget");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        const auto add = [](const char *row, Widget w, const QString &name, QAccessible::Role role) {
            QTest::newRow(row) << w << name << role;
        };
        add("play", []() -> QObject * { return Form1->btnPlay; }, "Play", QAccessible::Button);
        add("pause", []() -> QObject * { return Form1->btnPause; }, "Pause", QAccessible::Button);
        add("stop", []() -> QObject * { return Form1->btnStop; }, "Stop", QAccessible::Button);
        add("previous", []() -> QObject * { return Form1->btnPrevious; }, "Previous", QAccessible::Button);
        add("next", []() -> QObject * { return Form1->btnNext; }, "Next", QAccessible::Button);
        add("open", []() -> QObject * { return Form1->btnOpen; }, "Open song", QAccessible::Button);
        add("add", []() -> QObject * { return Form1->btnAdd; }, "Add songs", QAccessible::Button);
        add("remove", []() -> QObject * { return Form1->btnRemove; }, "Remove song", QAccessible::Button);
        add("open playlist", []() -> QObject * { return Form1->btnPLOpen; }, "Open playlist", QAccessible::Button);
        add("save playlist", []() -> QObject * { return Form1->btnPLSave; }, "Save playlist", QAccessible::Button);
        add("clear", []() -> QObject * { return Form1->Button1; }, "Clear Playlist", QAccessible::Button);
        add("position bar", []() -> QObject * { return Form1->scbTrackBar; }, "Position", QAccessible::ScrollBar);
        add("volume bar", []() -> QObject * { return Form1->sbcVolume; }, "Volume", QAccessible::ScrollBar);
        add("delay bar", []() -> QObject * { return Form1->sbdelay; }, "Delay", QAccessible::ScrollBar);
        add("title read-out", []() -> QObject * { return Form1->pnlDisplay; }, "Now playing", QAccessible::StaticText);
        add("volume read-out", []() -> QObject * { return Form1->vol; }, "Volume", QAccessible::StaticText);
        add("time read-out", []() -> QObject * { return Form1->pntimego; }, "Time", QAccessible::StaticText);
        add("total read-out", []() -> QObject * { return Form1->pntotaltime; }, "Total time", QAccessible::StaticText);
        add("delay read-out", []() -> QObject * { return Form1->display_delay; }, "Delay", QAccessible::StaticText);
        add("playlist", []() -> QObject * { return Form1->lbPlaylist; }, "Playlist", QAccessible::List);
        add("random", []() -> QObject * { return Form1->CheckBox1; }, "Random Song from playlist!", QAccessible::CheckBox);
        add("Jump", []() -> QObject * { return Jump; }, "Tumblewick-Jump", QAccessible::Window);
        add("Jump search", []() -> QObject * { return Jump->search; }, "Search Song", QAccessible::EditableText);
        add("Jump results", []() -> QObject * { return Jump->lbsongs; }, "Songs found", QAccessible::List);
        add("Enqueue", []() -> QObject * { return Enq; }, "Enquee!", QAccessible::Window);
        add("Enqueue search", []() -> QObject * { return Enq->search; }, "Search", QAccessible::EditableText);
        add("Enqueue results", []() -> QObject * { return Enq->lbadd; }, "Songs found", QAccessible::List);
        add("queue", []() -> QObject * { return Enq->lbenq; }, "Play queue", QAccessible::List);
        add("About", []() -> QObject * { return AboutBox; }, "About", QAccessible::Dialog);
    }
    void everyControlIsNamed()
    {
        QFETCH(Widget, widget);
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QAccessibleInterface *i = of(widget());
        QCOMPARE(i->text(QAccessible::Name), name);
        QCOMPARE(i->role(), role);
    }

    void buttonsHaveDistinctNames()
    {
        QSet<QString> names;
        const auto buttons = Form1->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (qobject_cast<QCheckBox *>(b) || !b->isVisibleTo(Form1))
                continue;
            const QString name = of(b)->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), b->metaObject()->className());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
        }
        QCOMPARE(names.size(), 11);
    }

    void readOutsReadTheirValue()
    {
        QAccessibleTextInterface *text = of(Form1->vol)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("100"));
        Form1->display_delay->setText(QStringLiteral("7"));
        QCOMPARE(of(Form1->display_delay)->textInterface()->text(0, 1), QStringLiteral("7"));
    }

    void volumeSetFromOutsideActsAsTheUsersMove()
    {
        const int full = peakAtDevice(QStringLiteral("cbr44s.mp3"));
        QAccessibleValueInterface *value = of(Form1->sbcVolume)->valueInterface();
        QVERIFY(value);
        value->setCurrentValue(10);
        QCOMPARE(Form1->sbcVolume->value(), 10);
        QCOMPARE(Form1->vol->text(), QStringLiteral("10"));
        QVERIFY(qAbs(peakAtDevice(QStringLiteral("cbr44s.mp3")) - full / 10) <= 1);
        QCOMPARE(value->currentValue().toInt(), 10);
    }

    void delaySetFromOutsideActsAsTheUsersMove()
    {
        of(Form1->sbdelay)->valueInterface()->setCurrentValue(4);
        QCOMPARE(Form1->display_delay->text(), QStringLiteral("4"));
        of(Form1->sbdelay)->valueInterface()->setCurrentValue(99); // past the end: the end
        QCOMPARE(Form1->display_delay->text(), QStringLiteral("10"));
    }

    void positionSetFromOutsideSeeksAndReadsAsTime()
    {
        const QString file = QStringLiteral("vbr_notag_3min.mp3");
        Windows4::setPlaylist({file}, {Windows4::fixture(file)});
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        Form1->btnPauseClick();
        const qint64 unit = Form1->trackBarBytesPerUnit;
        const int target = int(83 * 176400 / unit);
        of(Form1->scbTrackBar)->valueInterface()->setCurrentValue(target);
        QVERIFY(!seeking);
        QCOMPARE(BASS_ChannelGetPosition(songStream, BASS_POS_BYTE), std::uint64_t(target * unit) / 4 * 4);

        Form1->btnPlayClick(); // the read-outs follow the song from there
        QTRY_VERIFY(Form1->pntimego->text() == formatTime(83) || Form1->pntimego->text() == formatTime(84));
        QCOMPARE(of(Form1->scbTrackBar)->text(QAccessible::Description),
                 QStringLiteral("%1 of %2").arg(Form1->pntimego->text(), formatTime(180)));
    }

    void pressIsAClick()
    {
        Windows4::setPlaylist({QStringLiteral("A"), QStringLiteral("B")});
        QAccessibleActionInterface *action = of(Form1->Button1)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(Form1->lbPlaylist->items().count(), 0); // pressed as the keyboard does, briefly

        Form1->lbPlaylist->setItemIndex(-1);
        Windows4::setPlaylist({QStringLiteral("A")});
        Form1->lbPlaylist->setItemIndex(0);
        of(Form1->btnRemove)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(Form1->lbPlaylist->items().count(), 0);
    }

    void nothingActsWhileTheWindowIsLocked()
    {
        Form1->AboutTumblewick1->trigger(); // About locks the main window
        of(Form1->sbcVolume)->valueInterface()->setCurrentValue(20);
        QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
        QCOMPARE(Form1->sbcVolume->value(), 100);
    }

private:
    QScopedPointer<Windows4> m_w;
};

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
