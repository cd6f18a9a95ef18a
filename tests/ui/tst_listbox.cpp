// The list widget every window uses: programmatic selection, keyboard selection, type-ahead.
#include "ListBox.h"
#include "errors.h"

#include <QSignalSpy>
#include <QTest>

class TestListBox : public QObject {
    Q_OBJECT

private slots:
    void setItemIndexSelectsWithoutSignals()
    {
        ListBox list;
        list.items().append(QStringList{"a", "b", "c"});
        QSignalSpy keys(&list, &ListBox::keyDown);
        QSignalSpy dbl(&list, &ListBox::dblClicked);
        list.setItemIndex(2);
        QCOMPARE(list.itemIndex(), 2);
        QCOMPARE(list.selectedText(), QStringLiteral("c"));
        list.setItemIndex(-1);
        QCOMPARE(list.itemIndex(), -1);
        list.setItemIndex(7); // no such row: nothing selected
        QCOMPARE(list.itemIndex(), -1);
        QCOMPARE(keys.count(), 0);
        QCOMPARE(dbl.count(), 0);
    }

    void selectedTextWithoutSelectionIsTheIndexError()
    {
        ListBox list;
        list.items().append("only");
        try {
            list.selectedText();
            QFAIL("no error raised");
        } catch (const ListIndexError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (-1)"));
        }
    }

    void firstArrowSelectsTheCurrentRowOfAnUnselectedList()
    {
        ListBox list;
        list.items().append("one result");
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
        list.setCurrentIndex(list.items().index(0));
        list.selectionModel()->clearSelection(); // current row stays, as after tabbing in
        QCOMPARE(list.itemIndex(), -1);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.itemIndex(), 0);
        QTest::keyClick(&list, Qt::Key_Down); // already on the last row
        QCOMPARE(list.itemIndex(), 0);
    }

    void keyDownComesBeforeTheListsOwnHandling()
    {
        ListBox list;
        list.items().append(QStringList{"Alpha", "Beta", "beta two"});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        int seenSelection = -2;
        connect(&list, &ListBox::keyDown, &list, [&](int key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_B)
                seenSelection = list.itemIndex();
        });
        list.setItemIndex(0);
        QTest::keyClick(&list, Qt::Key_B, Qt::ShiftModifier);
        QCOMPARE(seenSelection, 0);    // the handler saw the selection before type-ahead
        QCOMPARE(list.itemIndex(), 1); // then type-ahead moved to the first "b..." title
        QTest::keyClick(&list, Qt::Key_E);
        QTest::keyClick(&list, Qt::Key_T);
        QTest::keyClick(&list, Qt::Key_A);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(list.itemIndex(), 2); // "beta " matches only "beta two"
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(list.itemIndex(), 1); // back to "beta": the first match from the top
    }
};

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
