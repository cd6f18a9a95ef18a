// Keys of the playlist: Delete, Enter, J, V and Q through real key events, with and without
// modifiers and with auto-repeat, and the list's own keyboard handling that follows them.

#include "Windows4.h"
#include "audio.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedPointer>
#include <QTest>

namespace {

// Sends key presses and releases straight to the playlist and checks what follows: songs removed,
// played or queued, tool windows opened, and the selected row moved. Each key has two effects in
// turn, first the program's own handling and then the list's, where the event's text feeds a
// type-ahead search by title. A test therefore passes text to press() when the letter should also
// be typed, and leaves it empty to see the handler alone. init() gives every data row the same six
// songs in a visible Form1, with no row selected.
void press(int key, Qt::KeyboardModifiers mods = {}, const QString &text = {}, bool autoRepeat = false)
{
    QKeyEvent down(QEvent::KeyPress, key, mods, text, autoRepeat);
    QApplication::sendEvent(Form1->lbPlaylist, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text, autoRepeat);
    QApplication::sendEvent(Form1->lbPlaylist, &up);
}

} // namespace

// The expected rows in the tests are positions in the playlist set up by init(), so a change of
// its titles or their order changes them too.
class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_w.reset(); }

    void deleteRemovesSelected_data();
    void deleteRemovesSelected();
    void heldDeleteRemovesOnePerRepeat();
    void enterPlaysSelected_data();
    void enterPlaysSelected();
    void jAndVOpenTheToolWindowsAndTypeTheirLetter_data();
    void jAndVOpenTheToolWindowsAndTypeTheirLetter();
    void qQueuesSelectedTitle();
    void qWithoutSelectionQueuesNothing();
    void otherKeysDoNothingButMoveTheSelection_data();
    void otherKeysDoNothingButMoveTheSelection();
    void typeAheadRestartsAfterHalfASecond();
    void navigationKeyThenEnterOnAFreshList_data();
    void navigationKeyThenEnterOnAFreshList();
    void doubleClickBelowTheRows_data();
    void doubleClickBelowTheRows();

private:
    // Reads the list anew on each call, so it shows the rows as the last key left them.
    static QStringList titles() { return Form1->lbPlaylist->items().texts(); }
    QScopedPointer<Windows4> m_w;
};

void TestKeys::init()
{
    m_w.reset(new Windows4);
    // Rows 0 to 5. Only the two titles on "a" share a first letter, so j, q and v each lead to one
    // row: 3, 4 and 5. "beta" alone uses the longer named fixture, whose playing time
    // enterPlaysSelected() checks.
    Windows4::setPlaylist({"alpha", "abba", "beta", "jazz", "queen", "vega"},
                          {Windows4::fixture("short1.mp3"), Windows4::fixture("short2.mp3"),
                           Windows4::fixture("cbr44s.mp3"), Windows4::fixture("short3.mp3"),
                           Windows4::fixture("short4.mp3"), Windows4::fixture("short5.mp3")});
    Form1->show();
    // A failed check in init() makes QTest skip the test function for that row.
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->lbPlaylist->setFocus();
}

void TestKeys::deleteRemovesSelected_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Delete") << int(Qt::NoModifier);
    QTest::newRow("Shift+Delete") << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+Delete") << int(Qt::ControlModifier | Qt::AltModifier);
}

void TestKeys::deleteRemovesSelected()
{
    QFETCH(int, modifiers);
    Form1->lbPlaylist->setItemIndex(2);
    press(Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(titles(), (QStringList{"alpha", "abba", "jazz", "queen", "vega"}));
    // The paths must lose the same row as the titles. With "beta" gone, "jazz" moves up to row 2
    // and its path short3.mp3 with it.
    QCOMPARE(Form1->lbPathSong->at(2), Windows4::fixture("short3.mp3"));
    // The selection keeps its number, not its song, so it now rests on the song that followed.
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    // Delete is not also Enter, J, V or Q.
    QCOMPARE(songStream, AudioHandle(0));
    QVERIFY(Enq->lbenq->items().count() == 0);
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestKeys::heldDeleteRemovesOnePerRepeat()
{
    // From row 1 the three presses remove "abba", "beta" and "jazz" in turn, as each removal
    // brings the next song into row 1.
    Form1->lbPlaylist->setItemIndex(1);
    press(Qt::Key_Delete);
    press(Qt::Key_Delete, {}, {}, true);
    press(Qt::Key_Delete, {}, {}, true);
    QCOMPARE(titles(), (QStringList{"alpha", "queen", "vega"}));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
}

void TestKeys::enterPlaysSelected_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

void TestKeys::enterPlaysSelected()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Form1->lbPlaylist->setItemIndex(2);
    // A real Enter carries "\r" as its text. The check of the row below shows that the list
    // doesn't take it for a typed letter and move.
    press(key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\r"));
    QCOMPARE(currentSong, 2);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("beta"));
    QCOMPARE(Form1->pntotaltime->text(), QStringLiteral("0:03"));
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    // Starting a song must leave this flag false; it is what marks a stop made by the user.
    QVERIFY(!stoppedByUser);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2);
    QCOMPARE(titles().size(), 6);
}

void TestKeys::jAndVOpenTheToolWindowsAndTypeTheirLetter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("typedRow");
    QTest::newRow("J") << int(Qt::Key_J) << "j" << 3;
    QTest::newRow("shift+J") << int(Qt::Key_J) << "J" << 3;
    QTest::newRow("V") << int(Qt::Key_V) << "v" << 5;
}

void TestKeys::jAndVOpenTheToolWindowsAndTypeTheirLetter()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    // Row 0 differs from both expected rows, so the typed letter has to move the selection.
    Form1->lbPlaylist->setItemIndex(0);
    // The casts are needed because the two windows have different classes and the conditional
    // operator wants one common type.
    QWidget *window = key == Qt::Key_J ? static_cast<QWidget *>(Jump) : static_cast<QWidget *>(Enq);
    QWidget *other = key == Qt::Key_J ? static_cast<QWidget *>(Enq) : static_cast<QWidget *>(Jump);
    QVERIFY(window->isHidden());
    // Shift is derived from the capital letter, so that the modifiers and the text of the event
    // agree.
    press(key, text == QStringLiteral("J") ? Qt::ShiftModifier : Qt::NoModifier, text);
    QVERIFY(window->isVisible());
    QVERIFY(window->isEnabled());
    QVERIFY(other->isHidden());
    // QTEST compares with the named column of the current data row, without a QFETCH.
    QTEST(Form1->lbPlaylist->itemIndex(), "typedRow");
    QCOMPARE(Enq->lbenq->items().count(), 0);
}

void TestKeys::qQueuesSelectedTitle()
{
    Form1->lbPlaylist->setItemIndex(2);
    press(Qt::Key_Q, Qt::ShiftModifier, QStringLiteral("Q"));
    // The title is queued before the list handles the letter. In the other order "queen", the row
    // that q leads to, would be queued in place of "beta".
    QCOMPARE(Enq->lbenq->items().texts(), QStringList{"beta"});
    QVERIFY(Form1->queueActive());
    QVERIFY(Enq->isHidden()); // queued while hidden; V shows it
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 4); // then "q" typed: the first title on q

    // An auto-repeated Q queues as well, and takes the row selected by now, number 4.
    press(Qt::Key_Q, {}, QStringLiteral("q"), true);
    QCOMPARE(Enq->lbenq->items().texts(), (QStringList{"beta", "queen"}));
}

void TestKeys::qWithoutSelectionQueuesNothing()
{
    Form1->lbPlaylist->setItemIndex(-1);
    press(Qt::Key_Q, {}, QString()); // no text: only the handler acts
    // With nothing selected the row number is -1, and using it as an index gives the error.
    // Nothing is queued and the queue stays inactive.
    QCOMPARE(m_w->boxes.errors(), QStringList{"List index out of bounds (-1)"});
    QCOMPARE(Enq->lbenq->items().count(), 0);
    QVERIFY(!Form1->queueActive());
}

void TestKeys::otherKeysDoNothingButMoveTheSelection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Down") << int(Qt::Key_Down) << 1 << 2;
    QTest::newRow("Up") << int(Qt::Key_Up) << 1 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 1 << 5;
    QTest::newRow("Home") << int(Qt::Key_Home) << 4 << 0;
    // F5 is the control case: a key with no meaning for the list or the program leaves row 1
    // selected.
    QTest::newRow("F5") << int(Qt::Key_F5) << 1 << 1;
}

void TestKeys::otherKeysDoNothingButMoveTheSelection()
{
    QFETCH(int, key);
    QFETCH(int, from);
    Form1->lbPlaylist->setItemIndex(from);
    // No text is passed, so type-ahead plays no part and only the key code can move the row.
    press(key);
    QTEST(Form1->lbPlaylist->itemIndex(), "to");
    QCOMPARE(titles().size(), 6);
    QCOMPARE(songStream, AudioHandle(0));
    QVERIFY(Jump->isHidden() && Enq->isHidden());
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestKeys::typeAheadRestartsAfterHalfASecond()
{
    // Starting on the last row shows that typing finds titles above the selection too.
    Form1->lbPlaylist->setItemIndex(5);
    press(Qt::Key_A, {}, "a");
    press(Qt::Key_B, {}, "B");
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1); // "abba": the prefix "ab", any letter case
    // The wait is a little over the half second after which typing starts a new prefix. Had the
    // old one gone on, "abb" would still find "abba" in row 1, not row 2.
    QTest::qWait(550);
    press(Qt::Key_B, {}, "b");
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 2); // a fresh prefix "b"
    press(Qt::Key_Backspace);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 0); // the prefix is empty again: row 0
}

void TestKeys::navigationKeyThenEnterOnAFreshList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    // A modifiers value of 0 means that none is held.
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 0;
    QTest::newRow("PgUp") << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 5;
}

void TestKeys::navigationKeyThenEnterOnAFreshList()
{
    // As at start-up: rows loaded, none selected.
    QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    // With no row selected there is nothing to move from, yet the key must select one: the last
    // row for End, the first for the others.
    press(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Form1->lbPlaylist->itemIndex(), row);
    // Enter needs a selected row. If the key before had only scrolled, this would end in the index
    // error for -1.
    press(Qt::Key_Return);
    QVERIFY(m_w->boxes.shown.isEmpty());
    QCOMPARE(currentSong, row);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->pnlDisplay->text(), titles().at(row));
}

void TestKeys::doubleClickBelowTheRows_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("row 2 selected: plays it") << 2 << QStringList();
    QTest::newRow("nothing selected: the index error") << -1 << QStringList{"List index out of bounds (-1)"};
}

void TestKeys::doubleClickBelowTheRows()
{
    QFETCH(int, selected);
    ListBox *list = Form1->lbPlaylist;
    list->setItemIndex(selected);
    // Six short rows leave the bottom of the list empty; the next check makes sure of it, as a
    // click on a row would select that row.
    const QPoint below(20, list->viewport()->height() - 5);
    QVERIFY(!list->indexAt(below).isValid());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QTEST(m_w->boxes.errors(), "errors");
    // For the row with nothing selected this expects -1, so the failed attempt must not have
    // changed currentSong.
    QCOMPARE(currentSong, selected);
    QCOMPARE(list->itemIndex(), selected);
    if (selected >= 0)
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    else
        QCOMPARE(songStream, AudioHandle(0));
}

// Builds main() around TestKeys with a QApplication, which the windows and sendEvent() need.
QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
