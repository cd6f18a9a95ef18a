// What a screen reader hears, with Qt's bridge to it alive (see on_atspi.sh): every move of the
// current row in the four lists, whatever made it, is told as focus and selection on that row,
// named by its title; the playing song moves the position bar with little news; a song that
// starts is told.

#include "Accessing.h"
#include "Heard.h"
#include "ScrollBar.h"
#include "Windows4.h"
#include "audio.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace accessing;

namespace {

QStringList titles()
{
    QStringList out{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                    QStringLiteral("Delta"), QStringLiteral("Echo"), QStringLiteral("Foxtrot")};
    for (int i = out.size(); i < 40; ++i)
        out.append(QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0')));
    return out;
}

// A list, filled with titles() in its window, shown, and with the keyboard focus.
using List = std::function<ListBox *()>;

ListBox *ready(const List &which)
{
    ListBox *list = which();
    if (list == Form1->lbPlaylist) {
        Windows4::setPlaylist(titles());
    } else {
        list->items().clear();
        list->items().append(titles());
    }
    if (list->window() == Jump)
        Jump->open();
    else if (list->window() == Enq)
        Enq->open();
    list->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(list->window()))
        qWarning("window not active");
    list->setFocus();
    return list;
}

enum class Move { DownTwice, PageDown, End, Home, TypeAhead, Click, Program };

enum class Change { Delete, DeleteLast, RemoveButton, Clear, Add, Open, ProgramAfterDelete };

// The name of the notification last shown in the window, which a screen reader speaks as it
// appears; empty when none was.
QString lastNotification(const Heard &heard, const QWidget *window)
{
    QString said;
    for (const Heard::Event &e : heard.all()) {
        auto *w = qobject_cast<QWidget *>(e.object.data());
        if (e.type == QAccessible::ObjectShow && w && w->window() == window
            && of(w)->role() == QAccessible::Notification)
            said = of(w)->text(QAccessible::Name);
    }
    return said;
}

// The row a listener last heard as focused in the list (-1: none, or the list itself), by the
// name it read then.
std::pair<int, QString> lastFocusedRow(const Heard &heard, const QObject *list)
{
    const auto told = heard.last(list, QAccessible::Focus);
    return told ? std::pair(told->child, told->name) : std::pair(-1, QString());
}

} // namespace

Q_DECLARE_METATYPE(List)
Q_DECLARE_METATYPE(Move)
Q_DECLARE_METATYPE(Change)

class TestHeard : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        m_heard.reset(new Heard);
    }
    void cleanup()
    {
        m_heard.reset();
        m_w.reset();
    }

    void rowsAreToldAsTheFocusMoves_data()
    {
        QTest::addColumn<List>("list");
        QTest::addColumn<Move>("move");
        QTest::addColumn<QList<int>>("rows"); // the rows told in turn; -1: where the list stands
        const QList<std::pair<const char *, List>> lists{
            {"playlist", [] { return Form1->lbPlaylist; }},
            {"Jump results", [] { return Jump->lbsongs; }},
            {"Enqueue results", [] { return Enq->lbadd; }},
            {"queue", [] { return Enq->lbenq; }},
        };
        const QList<std::tuple<const char *, Move, QList<int>>> moves{
            {"Down twice", Move::DownTwice, {1, 2}},
            {"Page Down", Move::PageDown, {-1}},
            {"End", Move::End, {39}},
            {"Home", Move::Home, {0}},
            {"type-ahead", Move::TypeAhead, {3}},
            {"click", Move::Click, {4}},
            {"set by the program", Move::Program, {5}},
        };
        for (const auto &[listName, list] : lists) {
            for (const auto &[moveName, move, rows] : moves)
                QTest::addRow("%s, %s", listName, moveName) << list << move << rows;
        }
    }
    void rowsAreToldAsTheFocusMoves()
    {
        QFETCH(List, list);
        QFETCH(Move, move);
        QFETCH(QList<int>, rows);
        ListBox *box = ready(list);
        QTRY_VERIFY(box->hasFocus());
        box->setItemIndex(move == Move::Home ? 39 : 0);
        QTest::qWait(20); // the news of the focus itself, queued, goes first
        m_heard->clear();

        switch (move) {
        case Move::DownTwice:
            QTest::keyClick(box, Qt::Key_Down);
            QTest::keyClick(box, Qt::Key_Down);
            break;
        case Move::PageDown: QTest::keyClick(box, Qt::Key_PageDown); break;
        case Move::End: QTest::keyClick(box, Qt::Key_End); break;
        case Move::Home: QTest::keyClick(box, Qt::Key_Home); break;
        case Move::TypeAhead: QTest::keyClick(box, Qt::Key_D, Qt::NoModifier); break;
        case Move::Click: {
            const QRect row = box->visualRect(box->model()->index(4, 0));
            QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
            break;
        }
        case Move::Program: box->setItemIndex(5); break;
        }
        if (rows == QList<int>{-1}) {
            QVERIFY(box->itemIndex() > 1);
            rows = {box->itemIndex()};
        }
        QCOMPARE(box->itemIndex(), rows.last());

        QList<int> focused;
        QStringList focusedNames, expectedNames;
        for (const Heard::Event &e : m_heard->about(box, QAccessible::Focus)) {
            focused.append(e.child);
            focusedNames.append(e.name);
        }
        for (int row : rows)
            expectedNames.append(titles().at(row));
        QCOMPARE(focused, rows);
        QCOMPARE(focusedNames, expectedNames);
        const auto selected = m_heard->last(box, QAccessible::SelectionAdd);
        QVERIFY(selected);
        QCOMPARE(selected->child, rows.last());
        QCOMPARE(selected->name, titles().at(rows.last()));
        const auto let = m_heard->last(box, QAccessible::SelectionRemove);
        QVERIFY(let);
        const int before = rows.size() > 1 ? rows.at(rows.size() - 2) : (move == Move::Home ? 39 : 0);
        QCOMPARE(let->child, before);
        QCOMPARE(let->name, titles().at(before));
        // Nothing names the list alone where a row is meant.
        for (const Heard::Event &e : m_heard->all())
            QVERIFY2(e.object != box || e.child >= 0, qPrintable(QString::number(e.type, 16)));

        // The row reads the same when asked afterwards.
        QAccessibleInterface *row = of(box)->child(rows.last());
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QVERIFY(row->state().selected);
        QVERIFY(row->state().focused);
        QCOMPARE(of(box)->focusChild(), row);
        QCOMPARE(of(box)->indexOfChild(row), rows.last());
    }

    // At a fresh start no row is selected: the list is told, and no row as if it were focused;
    // the first Down selects a row and is told.
    void noRowIsToldBeforeOneIsSelected()
    {
        ListBox *list = Form1->lbPlaylist;
        Windows4::setPlaylist(titles());
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        m_heard->clear();
        Jump->open(); // the focus leaves the playlist and comes back to it
        QVERIFY(QTest::qWaitForWindowActive(Jump));
        Jump->Button2->click();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::qWait(50);
        QCOMPARE(list->itemIndex(), -1);
        QCOMPARE(lastFocusedRow(*m_heard, list).first, -1);
        QVERIFY(!of(list)->focusChild());
        QVERIFY(!of(list)->child(0)->state().focused);

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->itemIndex(), 0);
        QCOMPARE(lastFocusedRow(*m_heard, list), std::pair(0, titles().at(0)));
        QCOMPARE(of(list)->focusChild(), of(list)->child(0));
    }

    // After a change of the rows, the row last told as focused is the row selected, and reads so
    // when asked afterwards (renumbered rows are new rows); with none selected, none is told.
    void theRowToldIsTheRowSelected_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("selected"); // afterwards, -1 for none
        QTest::addColumn<QString>("title");
        QTest::newRow("Down, Down, Delete") << Change::Delete << 1 << titles().at(2);
        QTest::newRow("End, Delete") << Change::DeleteLast << 38 << titles().at(38);
        QTest::newRow("Remove song") << Change::RemoveButton << 1 << titles().at(2);
        QTest::newRow("Clear Playlist") << Change::Clear << -1 << QString();
        QTest::newRow("Add songs") << Change::Add << 1 << titles().at(1);
        QTest::newRow("Open song") << Change::Open << 40 << QStringLiteral("short1.mp3");
        QTest::newRow("Delete, then a selection by the program") << Change::ProgramAfterDelete << 5 << titles().at(6);
    }
    void theRowToldIsTheRowSelected()
    {
        QFETCH(Change, change);
        QFETCH(int, selected);
        QFETCH(QString, title);
        ListBox *list = ready([] { return Form1->lbPlaylist; });
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(lastFocusedRow(*m_heard, list), std::pair(1, titles().at(1)));
        m_heard->clear();
        switch (change) {
        case Change::Delete: QTest::keyClick(list, Qt::Key_Delete); break;
        case Change::DeleteLast:
            QTest::keyClick(list, Qt::Key_End);
            QTest::keyClick(list, Qt::Key_Delete);
            break;
        case Change::RemoveButton: Form1->btnRemove->click(); break;
        case Change::Clear: Form1->Button1->click(); break;
        case Change::Add:
            m_w->boxes.fileRuns.enqueue({Windows4::fixture(QStringLiteral("short1.mp3")),
                                         Windows4::fixture(QStringLiteral("short2.mp3"))});
            Form1->btnAdd->click();
            break;
        case Change::Open:
            m_w->boxes.fileRuns.enqueue({Windows4::fixture(QStringLiteral("short1.mp3"))});
            Form1->btnOpen->click();
            break;
        case Change::ProgramAfterDelete:
            QTest::keyClick(list, Qt::Key_Delete);
            list->setItemIndex(5);
            break;
        }
        QTest::qWait(50); // what is told once the change is over
        QCOMPARE(list->itemIndex(), selected);
        const auto [row, name] = lastFocusedRow(*m_heard, list);
        if (selected < 0) {
            QCOMPARE(row, -1);
            QVERIFY(m_heard->last(list, QAccessible::Focus)); // the list itself
            QVERIFY(!of(list)->focusChild());
            return;
        }
        QCOMPARE(row, selected);
        QCOMPARE(name, title);
        QCOMPARE(of(list)->child(row)->text(QAccessible::Name), title);
        QCOMPARE(of(list)->focusChild(), of(list)->child(row));
        QVERIFY(m_w->boxes.shown.isEmpty());
    }

    // Every change of the queue is told: its rows changed, and its new count in its description.
    void queueChangesAreTold_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("count");
        QTest::newRow("Q") << "Q" << "3 songs queued";
        QTest::newRow("Enqueed!") << "Enqueed!" << "3 songs queued";
        QTest::newRow("Remove!") << "Remove!" << "1 song queued";
        QTest::newRow("Clear!") << "Clear!" << "no songs queued";
        QTest::newRow("consumed by the advance") << "advance" << "1 song queued";
    }
    void queueChangesAreTold()
    {
        QFETCH(QString, how);
        QFETCH(QString, count);
        const QStringList files{QStringLiteral("short20ms.mp3"), QStringLiteral("short1.mp3")};
        Windows4::setPlaylist(files, {Windows4::fixture(files.at(0)), Windows4::fixture(files.at(1))});
        ListBox *queue = Enq->lbenq;
        queue->items().append({files.at(1), files.at(1)});
        Form1->lbPlaylist->setItemIndex(0);
        Enq->open();
        QTest::keyClicks(Enq->search, QStringLiteral("short"));
        Enq->lbadd->setItemIndex(0);
        queue->setItemIndex(0);
        QTRY_COMPARE(queue->accessibleDescription(), QStringLiteral("2 songs queued"));
        m_heard->clear();
        if (how == QLatin1String("Q")) {
            Form1->lbPlaylistKeyDown(Qt::Key_Q, Qt::NoModifier);
        } else if (how == QLatin1String("Enqueed!")) {
            Enq->Button1->click();
        } else if (how == QLatin1String("Remove!")) {
            Enq->Button2->click();
        } else if (how == QLatin1String("Clear!")) {
            Enq->Button4->click();
        } else {
            Form1->playSelected(); // a song of 20 ms: the advance takes the queue's first title
            QTRY_COMPARE(Form1->pnlDisplay->text(), files.at(1));
        }
        QTRY_VERIFY(m_heard->last(queue, QAccessible::DescriptionChanged));
        QCOMPARE(m_heard->last(queue, QAccessible::DescriptionChanged)->description, count);
        QCOMPARE(m_heard->about(queue, QAccessible::DescriptionChanged).size(), 1);
        QVERIFY(m_heard->last(queue, QAccessible::TableModelChanged)); // its rows changed
        QCOMPARE(queue->accessibleDescription(), count);
    }

    // Jump's results are counted for a listener as the search changes: once per change.
    void jumpCountIsTold()
    {
        Windows4::setPlaylist(titles());
        Jump->open();
        QVERIFY(QTest::qWaitForWindowActive(Jump));
        m_heard->clear();
        QTest::keyClick(Jump->search, Qt::Key_E);
        QTRY_VERIFY(m_heard->last(Jump->search, QAccessible::DescriptionChanged));
        const int found = Jump->lbsongs->items().count();
        QVERIFY(found > 1);
        QCOMPARE(m_heard->about(Jump->search, QAccessible::DescriptionChanged).size(), 1);
        QCOMPARE(m_heard->last(Jump->search, QAccessible::DescriptionChanged)->description,
                 QStringLiteral("%1 songs found").arg(found));
        QTest::keyClicks(Jump->search, QStringLiteral("cho"));
        QTRY_COMPARE(m_heard->last(Jump->search, QAccessible::DescriptionChanged)->description,
                     QStringLiteral("1 song found"));
        QTest::keyClick(Jump->search, Qt::Key_Z);
        QTRY_COMPARE(m_heard->last(Jump->search, QAccessible::DescriptionChanged)->description,
                     QStringLiteral("no songs found"));
    }

    // Tabbing into a search edit tells its focus before the edit tells its caret: a screen
    // reader then reads the edit as newly focused.
    void searchFocusIsToldFirst()
    {
        ListBox *from = ready([] { return Enq->lbadd; });
        Enq->search->setText(QStringLiteral("Al"));
        QTRY_VERIFY(from->hasFocus());
        QTest::qWait(20);
        m_heard->clear();
        QTest::keyClick(from, Qt::Key_Tab);
        QLineEdit *search = Enq->search;
        QTRY_VERIFY(search->hasFocus());
        QList<QAccessible::Event> told;
        for (const Heard::Event &e : m_heard->all()) {
            if (e.object == search)
                told.append(e.type);
        }
        QVERIFY(!told.isEmpty());
        QCOMPARE(told.first(), QAccessible::Focus);
        QTRY_COMPARE(search->selectedText(), QStringLiteral("Al")); // selected by the Tab, as ever
    }

    // A row past the new end is gone for a listener; the rows there read what they hold now.
    void rowsPastTheEndGo()
    {
        ListBox *list = ready([] { return Form1->lbPlaylist; });
        const QAccessible::Id last = QAccessible::uniqueId(of(list)->child(39));
        QCOMPARE(QAccessible::accessibleInterface(last)->text(QAccessible::Name), titles().at(39));
        Windows4::setPlaylist({QStringLiteral("A"), QStringLiteral("B")});
        QVERIFY(!QAccessible::accessibleInterface(last));
        QCOMPARE(of(list)->childCount(), 2);
        QCOMPARE(of(list)->child(1)->text(QAccessible::Name), QStringLiteral("B"));
        QVERIFY(!of(list)->child(2));
    }

    // Jump's "Jump to" selects a playlist row and hands the playlist the focus: both are told.
    void jumpToTellsThePlaylistRow()
    {
        Windows4::setPlaylist(titles());
        Jump->open();
        QVERIFY(QTest::qWaitForWindowActive(Jump));
        QTest::keyClicks(Jump->search, QStringLiteral("Echo"));
        QCOMPARE(Jump->lbsongs->items().texts(), QStringList{QStringLiteral("Echo")});
        Jump->lbsongs->setItemIndex(0);
        m_heard->clear();
        Jump->Button1->click();

        ListBox *playlist = Form1->lbPlaylist;
        QCOMPARE(playlist->itemIndex(), 4);
        const auto selected = m_heard->last(playlist, QAccessible::SelectionAdd);
        QVERIFY(selected);
        QCOMPARE(selected->name, QStringLiteral("Echo"));
        QTRY_VERIFY(m_heard->last(playlist, QAccessible::Focus) && m_heard->last(playlist, QAccessible::Focus)->child == 4);
        QCOMPARE(m_heard->last(playlist, QAccessible::Focus)->name, QStringLiteral("Echo"));
    }

    // A playing song moves the bar twice a second; a listener hears nothing of that, but at once
    // of a move made from outside, and of a jump; always as time, never as a count of bytes.
    void playingIsToldSparingly()
    {
        const QString file = QStringLiteral("vbr_notag_3min.mp3");
        Windows4::setPlaylist({file}, {Windows4::fixture(file)});
        Form1->lbPlaylist->setItemIndex(0);
        Heard &heard = *m_heard;
        Form1->playSelected();
        QTest::qWait(200);
        heard.clear();
        const int start = Form1->scbTrackBar->value();
        QTest::qWait(2600);
        QVERIFY(Form1->scbTrackBar->value() > start);
        QVERIFY(Form1->pntimego->text() != formatTime(0)); // the read-outs go on as before
        QVERIFY(heard.about(Form1->scbTrackBar, QAccessible::ValueChanged).isEmpty());
        QVERIFY(heard.about(Form1->scbTrackBar, QAccessible::DescriptionChanged).isEmpty());

        heard.clear();
        of(Form1->scbTrackBar)->valueInterface()->setCurrentValue(60);
        QTRY_VERIFY(!heard.about(Form1->scbTrackBar, QAccessible::DescriptionChanged).isEmpty());
        const QString told = heard.last(Form1->scbTrackBar, QAccessible::DescriptionChanged)->description;
        QVERIFY2(told == QStringLiteral("1:00 of 3:00") || told == QStringLiteral("0:59 of 3:00"), qPrintable(told));
        QTRY_VERIFY(Form1->pntimego->text() == formatTime(60) || Form1->pntimego->text() == formatTime(61));

        // A seek made otherwise than on the bar is told with the next step of the bar.
        heard.clear();
        QTest::qWait(600);
        heard.clear();
        BASS_ChannelSetPosition(songStream, 120ull * 176400, BASS_POS_BYTE);
        QTRY_VERIFY(!heard.about(Form1->scbTrackBar, QAccessible::DescriptionChanged).isEmpty());
        QVERIFY(heard.last(Form1->scbTrackBar, QAccessible::DescriptionChanged)->description.startsWith(QLatin1String("2:0")));
        QCOMPARE(of(Form1->scbTrackBar)->valueInterface()->currentValue().toInt() / 10, 12);
        QVERIFY(heard.about(Form1->scbTrackBar, QAccessible::ValueChanged).isEmpty());
    }

    // A key that moves the focused position bar is told as the time it moves to, wherever the
    // screen reader would not read the bar's description; the release seeks as ever.
    void aKeyOnThePositionBarIsToldAsTime()
    {
        const QString file = QStringLiteral("vbr_notag_3min.mp3");
        Windows4::setPlaylist({file}, {Windows4::fixture(file)});
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        Form1->btnPauseClick();
        ScrollBar *bar = Form1->scbTrackBar;
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        bar->setFocus();
        QTRY_VERIFY(bar->hasFocus());
        m_heard->clear();
        QTest::keyClick(bar, Qt::Key_End);
        const QString told = lastNotification(*m_heard, Form1);
        QCOMPARE(told, QStringLiteral("3:00 of 3:00"));
        QCOMPARE(of(bar)->text(QAccessible::Description), told);
        QVERIFY(m_heard->about(bar, QAccessible::ValueChanged).isEmpty()); // never the bytes
    }

    // A song that starts is told as a new name of the window (its caption) and a new text of the
    // "Now playing" read-out.
    void songStartIsTold()
    {
        const QStringList files{QStringLiteral("short1.mp3"), QStringLiteral("short2.mp3")};
        Windows4::setPlaylist(files, {Windows4::fixture(files.at(0)), Windows4::fixture(files.at(1))});
        Heard &heard = *m_heard;
        for (int row : {0, 1}) {
            Form1->lbPlaylist->setItemIndex(row);
            Form1->playSelected();
            const auto told = heard.last(Form1->pnlDisplay, QAccessible::TextUpdated);
            QVERIFY(told);
            QCOMPARE(told->inserted, files.at(row));
            QVERIFY(heard.last(Form1, QAccessible::NameChanged));
            QCOMPARE(of(Form1)->text(QAccessible::Name), QStringLiteral("Tumblewick~") + files.at(row));
            QCOMPARE(lastNotification(heard, Form1), QStringLiteral("Tumblewick~") + files.at(row));
            QCOMPARE(Form1->pnlDisplay->text(), files.at(row)); // and shows as before
        }
    }

private:
    QScopedPointer<Windows4> m_w;
    QScopedPointer<Heard> m_heard;
};

QTEST_MAIN(TestHeard)
#include "tst_heard.moc"
