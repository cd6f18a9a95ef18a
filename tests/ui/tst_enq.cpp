// The Enqueue window and the play queue: filling it, editing it, keeping queueActive in step,
// and its consumption by the automatic advance.

#include "Windows4.h"
#include "audio.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// The searches below count on these letters: "a" is in all four titles, "ta" in Beta and Delta,
// "el" in Delta alone and "mm" in Gamma alone.
const QStringList kTitles{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                          QStringLiteral("Delta")};

QStringList queue()
{
    return Enq->lbenq->items().texts();
}

// Queues the given titles through the Enqueue window's search and "Enqueed!".
void enqueue(const QStringList &titles)
{
    // Setting the text refills the results, and row 0 is the first match, so each text must find
    // the wanted title first. The search keeps the last text and its results, which is why tests
    // that check the search set it again after this call. An empty list touches nothing.
    for (const QString &t : titles) {
        Enq->search->setText(t);
        Enq->lbadd->setItemIndex(0);
        QTest::mouseClick(Enq->Button1, Qt::LeftButton);
    }
}

} // namespace

// The tests work the window as a user would, by its search text, list rows and buttons, or call
// the main window's key handler and advance tick directly. After a change they look at two things
// that must agree: the rows of the queue, and queueActive(), which is true just while there are
// rows.
class TestEnq : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_w.reset(new Windows4);
        // Titles only, with no files behind them: enough for searching and queueing. A test that
        // needs sound sets a playlist of its own.
        Windows4::setPlaylist(kTitles);
    }
    void cleanup() { m_w.reset(); }

    void windowLayout();
    void searchListsMatchingTitles_data();
    void searchListsMatchingTitles();
    void qWhileHiddenThenVShowsQueue();
    void enqueueTwiceGivesTwoRows();
    void enqueueWithoutSelectedResultShowsIndexError_data();
    void enqueueWithoutSelectedResultShowsIndexError();
    void remove_data();
    void remove();
    void removingTheSelectedRowLeavesNoSelection_data();
    void removingTheSelectedRowLeavesNoSelection();
    void leftClearLeavesQueue();
    void rightClearLeavesSearch_data();
    void rightClearLeavesSearch();
    void closeButtonHidesWithEverythingKept();
    void queueSurvivesPlaylistChanges();
    void queuedSongsPlayNextThenOrderResumes();

private:
    QScopedPointer<Windows4> m_w;
};

void TestEnq::windowLayout()
{
    QVERIFY(Enq->isHidden());
    QCOMPARE(Enq->windowTitle(), QStringLiteral("Enquee!"));
    QCOMPARE(Enq->size(), QSize(449, 368));
    // Equal minimum and maximum sizes keep the user from resizing the window, so the fixed
    // positions below hold.
    QCOMPARE(Enq->minimumSize(), Enq->maximumSize());
    const Qt::WindowFlags flags = Enq->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));

    // The widgets sit inside panels, so their own positions are relative to those. mapTo gives
    // them all in window coordinates; in the right half, 225 is the left edge of Panel2 and the
    // number added is the offset within it.
    auto inWindow = [](QWidget *w) { return QRect(w->mapTo(Enq, QPoint(0, 0)), w->size()); };
    QCOMPARE(inWindow(Enq->Panel1), QRect(0, 0, 225, 368));
    QCOMPARE(inWindow(Enq->Panel2), QRect(225, 0, 224, 368));
    QCOMPARE(inWindow(Enq->search), QRect(51, 13, 168, 21));
    QCOMPARE(inWindow(Enq->lbadd), QRect(8, 40, 211, 289));
    QCOMPARE(inWindow(Enq->Button1), QRect(8, 335, 97, 25));
    QCOMPARE(inWindow(Enq->Button3), QRect(111, 335, 108, 25));
    QCOMPARE(inWindow(Enq->Panel3), QRect(225 + 6, 13, 211, 21));
    QCOMPARE(inWindow(Enq->lbenq), QRect(225 + 6, 40, 210, 289));
    QCOMPARE(inWindow(Enq->Button2), QRect(225 + 6, 335, 107, 25));
    QCOMPARE(inWindow(Enq->Button4), QRect(225 + 119, 335, 98, 25));
    QCOMPARE(Enq->Label1->text(), QStringLiteral("Search:"));
    QCOMPARE(Enq->Label1->pos(), QPoint(8, 16));
    QCOMPARE(Enq->Panel3->text(), QStringLiteral("Enueed!"));
    QCOMPARE(Enq->Button1->text(), QStringLiteral("Enqueed!"));
    QCOMPARE(Enq->Button2->text(), QStringLiteral("Remove!"));
    QCOMPARE(Enq->Button3->text(), QStringLiteral("Clear!"));
    QCOMPARE(Enq->Button4->text(), QStringLiteral("Clear!"));

    const QColor lime(0, 255, 0);
    // The casts give the list one element type, which the loop needs because the widgets are of
    // different classes.
    for (QWidget *w : {static_cast<QWidget *>(Enq->search), static_cast<QWidget *>(Enq->lbadd),
                       static_cast<QWidget *>(Enq->lbenq)}) {
        QCOMPARE(w->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(w->palette().color(QPalette::Text), lime);
    }
    QCOMPARE(Enq->Panel3->palette().color(QPalette::WindowText), lime);

    QList<QWidget *> order;
    QWidget *w = Enq->lbadd;
    // Follows the focus chain once round from lbadd, which is therefore first in the expected
    // order. The chain also holds widgets that Tab does not stop at, such as labels and panels, so
    // these are filtered out.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == Enq && !order.contains(w))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != Enq->lbadd);
    const QList<QWidget *> expected{Enq->lbadd, Enq->search, Enq->Button1, Enq->Button3,
                                    Enq->lbenq, Enq->Button2, Enq->Button4};
    QCOMPARE(order, expected);

    // Centred in the work area the first time, focus in the results.
    Form1->lbPlaylistKeyDown(Qt::Key_V, {});
    QVERIFY(Enq->isVisible());
    QVERIFY(Enq->isEnabled());
    // focusWidget() names the widget that has or will get the focus in this window, so the check
    // doesn't depend on the window being the active one.
    QCOMPARE(Enq->focusWidget(), Enq->lbadd);
    const QRect area = Enq->screen()->availableGeometry();
    // One pixel either way is allowed, since halving an odd width or height rounds.
    QVERIFY2(qAbs(Enq->frameGeometry().center().x() - area.center().x()) <= 1, "not centred");
    QVERIFY2(qAbs(Enq->frameGeometry().center().y() - area.center().y()) <= 1, "not centred");

    // V while shown changes nothing.
    Enq->move(30, 40);
    Form1->lbPlaylistKeyDown(Qt::Key_V, {});
    QCOMPARE(Enq->pos(), QPoint(30, 40));
}

void TestEnq::searchListsMatchingTitles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The text is in neither title's own letter case, so this passes only if case is ignored; the
    // titles come in playlist order.
    QTest::newRow("case mix") << QStringLiteral("tA")
                              << QStringList{QStringLiteral("Beta"), QStringLiteral("Delta")};
    QTest::newRow("empty text lists nothing") << QString() << QStringList{};
    QTest::newRow("longer than every title") << QStringLiteral("Alphabetical") << QStringList{};
}

void TestEnq::searchListsMatchingTitles()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    Enq->open();
    // Fills the results with all four titles first. The rows that expect nothing then prove that
    // old results are removed, and the empty text is a real change: setting a line edit to the
    // text it already has sends no textChanged.
    Enq->search->setText(QStringLiteral("a"));
    Enq->search->setText(text);
    QCOMPARE(Enq->lbadd->items().texts(), expected);
}

void TestEnq::qWhileHiddenThenVShowsQueue()
{
    Form1->lbPlaylist->setItemIndex(1);
    // Calls the handler directly, twice, with the window still hidden: queueing must not depend on
    // the window having been opened, and the same song may be queued more than once.
    Form1->lbPlaylistKeyDown(Qt::Key_Q, {});
    Form1->lbPlaylistKeyDown(Qt::Key_Q, Qt::ShiftModifier); // a held key repeats the action
    QVERIFY(Enq->isHidden());
    QCOMPARE(queue(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Beta")}));
    QVERIFY(Form1->queueActive());

    Form1->lbPlaylistKeyDown(Qt::Key_V, {});
    QVERIFY(Enq->isVisible());
    QCOMPARE(queue(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Beta")}));

    // Q with no selected playlist row queues nothing (through the list, whose key handler
    // turns the index error into the error box).
    Form1->lbPlaylist->setItemIndex(-1);
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_Q);
    QCOMPARE(m_w->boxes.errors(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    // The two earlier rows are still there: the index error comes before anything is added.
    QCOMPARE(queue().size(), 2);
}

void TestEnq::enqueueTwiceGivesTwoRows()
{
    Enq->open();
    Enq->search->setText(QStringLiteral("ta"));
    // "ta" gives Beta and Delta, so index 1 is Delta. Queueing leaves the text, the results and
    // the selection as they are, which is what lets the second click queue the same song again.
    Enq->lbadd->setItemIndex(1);
    QTest::mouseClick(Enq->Button1, Qt::LeftButton);
    QTest::mouseClick(Enq->Button1, Qt::LeftButton);

    QCOMPARE(queue(), (QStringList{QStringLiteral("Delta"), QStringLiteral("Delta")}));
    QVERIFY(Form1->queueActive());
    QCOMPARE(Enq->search->text(), QStringLiteral("ta"));
    QCOMPARE(Enq->lbadd->items().texts(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Delta")}));
    QCOMPARE(Enq->lbadd->itemIndex(), 1);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestEnq::enqueueWithoutSelectedResultShowsIndexError_data()
{
    QTest::addColumn<QString>("text");
    // Both rows end in index -1, once because the results are empty and once because none of the
    // four is selected; the click must answer both in the same way.
    QTest::newRow("no results") << QString();
    QTest::newRow("results, none selected") << QStringLiteral("a");
}

void TestEnq::enqueueWithoutSelectedResultShowsIndexError()
{
    QFETCH(QString, text);
    Enq->open();
    Enq->search->setText(text);
    QTest::mouseClick(Enq->Button1, Qt::LeftButton);

    QCOMPARE(m_w->boxes.errors(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    QCOMPARE(queue(), QStringList{});
    QVERIFY(!Form1->queueActive());
}

void TestEnq::remove_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("the only row") << QStringList{QStringLiteral("Beta")} << 0 << QStringList{};
    // Remove! with nothing selected does nothing and shows no box, unlike "Enqueed!", which shows
    // an index error.
    QTest::newRow("no selected row") << QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")} << -1
                                     << QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QTest::newRow("middle row")
        << QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Alpha")} << 1
        << QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpha")};
}

void TestEnq::remove()
{
    QFETCH(QStringList, queued);
    QFETCH(int, selected);
    QFETCH(QStringList, left);

    Enq->open();
    enqueue(queued);
    // Selected after the queue is filled, because the row must exist by then; -1 takes the
    // selection away.
    Enq->lbenq->setItemIndex(selected);
    QTest::mouseClick(Enq->Button2, Qt::LeftButton);

    QCOMPARE(queue(), left);
    // The flag must go off with the last row and stay on while one is left: false for the only
    // row, true for the other two cases.
    QCOMPARE(Form1->queueActive(), !left.isEmpty());
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestEnq::removingTheSelectedRowLeavesNoSelection_data()
{
    QTest::addColumn<QString>("by");  // what takes the selected row away
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");
    // If the selection slid to the next row, the second click would take a song the user never
    // chose: with Beta gone from row 1, Gamma would move up there and be removed too, leaving
    // Alpha alone.
    QTest::newRow("Remove! twice") << "remove" << 1 << QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")};
    QTest::newRow("Remove! twice, last row") << "remove" << 2 << QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")};
    QTest::newRow("the advance, then Remove!") << "advance" << 0 << QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")};
}

void TestEnq::removingTheSelectedRowLeavesNoSelection()
{
    QFETCH(QString, by);
    QFETCH(int, selected);
    QFETCH(QStringList, left);

    Enq->open();
    enqueue({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    Enq->lbenq->setItemIndex(selected);
    if (by == "remove") {
        QTest::mouseClick(Enq->Button2, Qt::LeftButton);
    } else {
        // A song has ended by itself; the advance takes the first queued title.
        Form1->tplaynext->stop();
        // stoppedByUser is what tells a stop by command from a song's own end. The window's timer
        // is halted just before, so that the one tick called by hand takes one title, Alpha, and
        // no more.
        stoppedByUser = false;
        Form1->tplaynextTimer();
        m_w->boxes.clear(); // the playlist's paths name no file
    }
    QCOMPARE(Enq->lbenq->itemIndex(), -1);
    QTest::mouseClick(Enq->Button2, Qt::LeftButton); // a second click has nothing to remove

    QCOMPARE(queue(), left);
    QCOMPARE(Enq->lbenq->itemIndex(), -1);
    QVERIFY(Form1->queueActive());
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestEnq::leftClearLeavesQueue()
{
    Enq->open();
    enqueue({QStringLiteral("Gamma")});
    // Set after enqueue(), which leaves its own text in the search. The queue row is selected as
    // well, to show that this button spares the selection on the other side too.
    Enq->search->setText(QStringLiteral("a"));
    Enq->lbenq->setItemIndex(0);

    QTest::mouseClick(Enq->Button3, Qt::LeftButton);

    QCOMPARE(Enq->search->text(), QString());
    QCOMPARE(Enq->lbadd->items().count(), 0);
    QCOMPARE(queue(), QStringList{QStringLiteral("Gamma")});
    QCOMPARE(Enq->lbenq->itemIndex(), 0);
    QVERIFY(Form1->queueActive());
}

void TestEnq::rightClearLeavesSearch_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("two rows") << QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")};
    // Clearing a queue that is already empty must leave the flag off.
    QTest::newRow("empty queue") << QStringList{};
}

void TestEnq::rightClearLeavesSearch()
{
    QFETCH(QStringList, queued);
    Enq->open();
    enqueue(queued);
    // Gives the left side a text, a result and a selection to lose; all three must outlast the
    // click.
    Enq->search->setText(QStringLiteral("el"));
    Enq->lbadd->setItemIndex(0);

    QTest::mouseClick(Enq->Button4, Qt::LeftButton);

    QCOMPARE(queue(), QStringList{});
    QVERIFY(!Form1->queueActive());
    QCOMPARE(Enq->search->text(), QStringLiteral("el"));
    QCOMPARE(Enq->lbadd->items().texts(), QStringList{QStringLiteral("Delta")});
    QCOMPARE(Enq->lbadd->itemIndex(), 0);
}

void TestEnq::closeButtonHidesWithEverythingKept()
{
    Form1->lbPlaylistKeyDown(Qt::Key_V, {});
    enqueue({QStringLiteral("Alpha"), QStringLiteral("Delta")});
    Enq->search->setText(QStringLiteral("mm"));
    Enq->lbadd->setItemIndex(0);
    // A place away from the centre, to be found again when the window is next shown: the centring
    // is for the first time only.
    Enq->move(60, 70);

    // close() returns true when the window has accepted it. The window is only hidden, not
    // deleted, so Enq can still be used and the queue goes on feeding the advance.
    QVERIFY(Enq->close());
    QVERIFY(Enq->isHidden());
    QVERIFY(Enq->isEnabled());
    QVERIFY(Form1->queueActive());

    Form1->lbPlaylistKeyDown(Qt::Key_V, {});
    QVERIFY(Enq->isVisible());
    QCOMPARE(Enq->pos(), QPoint(60, 70));
    QCOMPARE(queue(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Delta")}));
    QCOMPARE(Enq->search->text(), QStringLiteral("mm"));
    QCOMPARE(Enq->lbadd->items().texts(), QStringList{QStringLiteral("Gamma")});
    QCOMPARE(Enq->lbadd->itemIndex(), 0);
}

void TestEnq::queueSurvivesPlaylistChanges()
{
    Enq->open();
    enqueue({QStringLiteral("Beta")});
    // Row 1 is Beta, the queued title. The queue keeps its own copy of the title, so removing the
    // song from the playlist takes nothing out of the queue.
    Form1->lbPlaylist->setItemIndex(1);
    Form1->removeSong();
    QVERIFY(!Form1->lbPlaylist->items().texts().contains(QStringLiteral("Beta")));
    QCOMPARE(queue(), QStringList{QStringLiteral("Beta")});
    QVERIFY(Form1->queueActive());
}

void TestEnq::queuedSongsPlayNextThenOrderResumes()
{
    QStringList titles, paths;
    // short1.mp3 to short5.mp3 take rows 0 to 4, so each row number is one less than the number in
    // the name. These files are real, since the test needs songs that open and play.
    for (int i = 1; i <= 5; ++i) {
        titles << QStringLiteral("short%1.mp3").arg(i);
        paths << Windows4::fixture(titles.last());
    }
    Windows4::setPlaylist(titles, paths);
    Form1->lbPlaylist->setItemIndex(0);
    Form1->tplaynext->stop(); // ticks are driven by hand below
    Enq->open();
    // Typed in capitals or only in part, but the queue gets the title as it is in the playlist;
    // the comparison below relies on that.
    enqueue({QStringLiteral("SHORT4.MP3"), QStringLiteral("short2")});
    QCOMPARE(queue(), (QStringList{QStringLiteral("short4.mp3"), QStringLiteral("short2.mp3")}));

    // The current song (row 0) has ended by itself.
    Form1->playSong(0);
    QVERIFY2(songStream != 0, "the fixture did not open");
    stoppedByUser = false;
    // Stopping the stream directly, not by the Stop button, leaves stoppedByUser false, so the
    // tick takes it for the song's own end. A failed check in here returns from the lambda only,
    // and the test goes on.
    auto songEnded = [] {
        BASS_ChannelStop(songStream);
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_STOPPED);
        Form1->tplaynextTimer();
    };

    songEnded();
    // short4.mp3 is row 3. Its title leaves the queue as the song starts, not when it ends.
    QCOMPARE(currentSong, 3);
    QCOMPARE(queue(), QStringList{QStringLiteral("short2.mp3")});
    QVERIFY(Form1->queueActive());
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 0); // the queue leaves the selection alone

    songEnded();
    QCOMPARE(currentSong, 1);
    QCOMPARE(queue(), QStringList{});
    // The last title has been taken, so the flag is off although that song is still playing.
    QVERIFY(!Form1->queueActive());

    songEnded(); // the normal order resumes after the last queued song
    // The order goes on from the song just played: row 1 is followed by row 2, not by row 4 after
    // the first queued song or row 1 after the song before the queue. This ordinary advance also
    // moves the selection, which had stayed at row 0.
    QCOMPARE(currentSong, 2);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

QTEST_MAIN(TestEnq)
#include "tst_enq.moc"
