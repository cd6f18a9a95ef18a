// The About window: its content, and the main window disabled exactly while it is shown.

#include "ScrollBar.h"
#include "Windows4.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QSignalSpy>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>
#include <QTimer>

namespace {

// Each value is one row of dismissEnablesMainWindow_data and one case in that test's switch, so a
// new way out needs both.
enum class Dismiss { OkClick, Return, KeypadEnter, Escape, WindowSystemClose };

void openAbout()
{
    Form1->AboutTumblewick1->trigger();
}

// About isn't modal, so the lock shows only in the enabled flags, and both windows have to be
// asked.
bool aboutShownAndMainLocked()
{
    return AboutBox->isVisible() && AboutBox->isEnabled() && !Form1->isEnabled();
}

// About is disabled as well as hidden when it is away, so being hidden alone doesn't pass.
bool aboutGoneAndMainFree()
{
    return AboutBox->isHidden() && !AboutBox->isEnabled() && Form1->isEnabled();
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void init() { m_w.reset(new Windows4); }
    // Must leave m_w empty before the next init(): there the new Windows4 is built before reset()
    // deletes the old one, whose destructor would then delete the new windows through the shared
    // globals.
    void cleanup() { m_w.reset(); }

    void createdHiddenAndDisabled();
    void windowLayout();
    void pictureIsOurColourJpeg();
    void menuDisablesMainWindow();
    void dismissEnablesMainWindow_data();
    void dismissEnablesMainWindow();
    void secondOpeningShowsItUnchanged();
    void toolWindowsStayUsable();
    void destroyedWhileShownFreesMainWindow();
    void dismissGivesTheFocusBack();
    void mainWindowStaysOpenWhileAboutIsShown();
    void f10OpensTheMenu_data();
    void f10OpensTheMenu();

private:
    QScopedPointer<Windows4> m_w;
};

void TestAbout::createdHiddenAndDisabled()
{
    QVERIFY(AboutBox->isWindow());
    QVERIFY(aboutGoneAndMainFree());
    QVERIFY(m_w->boxes.errors().isEmpty());
}

void TestAbout::windowLayout()
{
    QCOMPARE(AboutBox->windowTitle(), QStringLiteral("About"));
    QCOMPARE(AboutBox->size(), QSize(288, 221));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    QCOMPARE(AboutBox->minimumSize(), AboutBox->maximumSize());
    const Qt::WindowFlags flags = AboutBox->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint
                       | Qt::WindowContextHelpButtonHint)));
    QVERIFY(!AboutBox->isModal()); // the tool windows must stay usable

    // Maps a widget's own origin into About's coordinates, so widgets nested in a panel can be
    // compared with those outside it. The plain pos() checks below are relative to each label's
    // parent instead.
    auto inWindow = [](QWidget *w) { return QRect(w->mapTo(AboutBox, QPoint(0, 0)), w->size()); };
    QCOMPARE(inWindow(AboutBox->Panel2), QRect(0, 0, 288, 221));
    QCOMPARE(inWindow(AboutBox->Panel1), QRect(3, 3, 282, 182));
    // The picture starts 8 pixels right of Panel1's left edge at 3, so at x = 11, and level with
    // the panel's top.
    QCOMPARE(inWindow(AboutBox->ProgramIcon), QRect(3 + 8, 3, 110, 90));
    QCOMPARE(inWindow(AboutBox->OKButton), QRect(111, 191, 75, 25));
    QCOMPARE(AboutBox->ProductName->text(), QStringLiteral("Product Name:   Tumblewick"));
    QCOMPARE(AboutBox->ProductName->pos(), QPoint(127, 16));
    QCOMPARE(AboutBox->Version->text(), QStringLiteral("Version:   1.0"));
    QCOMPARE(AboutBox->Version->pos(), QPoint(127, 40));
    QCOMPARE(AboutBox->Copyright->pos(), QPoint(8, 96));
    QCOMPARE(AboutBox->Comments->pos(), QPoint(8, 120));
    QCOMPARE(AboutBox->Comments->width(), 122);
    QVERIFY(AboutBox->Comments->wordWrap());
    QCOMPARE(AboutBox->Credits3->pos(), QPoint(8, 143));
    QCOMPARE(AboutBox->Credits4->pos(), QPoint(8, 162));
    // QRect::right() is the last column inside the rectangle. The box starts at 3 and is 282 wide,
    // so its last column is 284 and a credit may reach that but not 285.
    for (QLabel *credit : {AboutBox->Copyright, AboutBox->Comments, AboutBox->Credits3, AboutBox->Credits4}) {
        QVERIFY(!credit->text().isEmpty());
        // Every credit line fits inside the framed box, none runs into the next.
        QVERIFY2(inWindow(credit).right() < 3 + 282, qPrintable(credit->text()));
    }
    // Comments wraps at 122 pixels, so its height depends on its text: starting at y = 120, it has
    // to end above Credits3 at 143.
    QVERIFY(AboutBox->Comments->geometry().bottom() < AboutBox->Credits3->y());
    QCOMPARE(AboutBox->OKButton->text(), QStringLiteral("OK"));
    QVERIFY(AboutBox->OKButton->isDefault());

    openAbout();
    QCOMPARE(AboutBox->pos(), QPoint(475, 346));
}

void TestAbout::pictureIsOurColourJpeg()
{
    const QImage picture(QStringLiteral(":/about/picture.jpg"), "JPG");
    QVERIFY2(!picture.isNull(), "the picture is not in the resources");
    QCOMPARE(picture.size(), QSize(83, 120));
    QVERIFY(!picture.allGray());
    // The label is 110 by 90 and scales what it shows; its pixmap keeps the picture's own 83 by
    // 120, which is what the last check reads.
    QVERIFY(AboutBox->ProgramIcon->hasScaledContents());
    openAbout(); // read when About is first shown
    QCOMPARE(AboutBox->ProgramIcon->pixmap().size(), QSize(83, 120));
}

void TestAbout::menuDisablesMainWindow()
{
    openAbout();
    QVERIFY(aboutShownAndMainLocked());
    // Only input is blocked: the main window's timers go on.
    QVERIFY(Form1->tplaynext->isActive());
    QVERIFY(Form1->tTrackTimer->isActive());
    QVERIFY(Form1->what->isActive());

    // Keys in the playlist do nothing while the main window is disabled.
    Windows4::setPlaylist({QStringLiteral("Alpha")});
    // The list is disabled along with its parent window, so J must not bring up Jump.
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_J);
    QVERIFY(Jump->isHidden());
}

void TestAbout::dismissEnablesMainWindow_data()
{
    QTest::addColumn<Dismiss>("how");
    QTest::newRow("OK") << Dismiss::OkClick;
    QTest::newRow("Return acts as OK") << Dismiss::Return;
    QTest::newRow("keypad Enter acts as OK") << Dismiss::KeypadEnter;
    QTest::newRow("Escape acts as OK") << Dismiss::Escape;
    QTest::newRow("window-system close acts as OK") << Dismiss::WindowSystemClose;
}

void TestAbout::dismissEnablesMainWindow()
{
    QFETCH(Dismiss, how);
    openAbout();
    QVERIFY(aboutShownAndMainLocked());

    switch (how) {
    case Dismiss::OkClick:
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        break;
    case Dismiss::Return:
        QTest::keyClick(AboutBox, Qt::Key_Return);
        break;
    case Dismiss::KeypadEnter:
        // Qt reports the keypad's Enter as Key_Enter with KeypadModifier, a different key from
        // Key_Return, so it needs its own row.
        QTest::keyClick(AboutBox, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Dismiss::Escape:
        QTest::keyClick(AboutBox, Qt::Key_Escape);
        break;
    case Dismiss::WindowSystemClose:
        // About has no close button to click, so close() stands for the window system's request.
        AboutBox->close();
        break;
    }

    // Checked without waiting: the main window must be free as soon as the click, key or close has
    // been handled.
    QVERIFY(aboutGoneAndMainFree());
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestAbout::secondOpeningShowsItUnchanged()
{
    openAbout();
    // Somewhere other than the first opening's 475, 346, so a second opening that placed the
    // window afresh would be noticed.
    AboutBox->move(200, 210);
    QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    openAbout();
    QVERIFY(aboutShownAndMainLocked());
    QCOMPARE(AboutBox->pos(), QPoint(200, 210));
    QCOMPARE(AboutBox->ProductName->text(), QStringLiteral("Product Name:   Tumblewick"));
    QCOMPARE(AboutBox->Version->text(), QStringLiteral("Version:   1.0"));
    QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    QVERIFY(aboutGoneAndMainFree());
}

void TestAbout::toolWindowsStayUsable()
{
    Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    Jump->open();
    Enq->open();
    openAbout();
    QVERIFY(aboutShownAndMainLocked());
    QVERIFY(Jump->isEnabled());
    QVERIFY(Enq->isEnabled());

    // Only Beta contains "bet", so row 0 of the results is row 1 of the playlist. The check below
    // fails if Jump passes on its own row number.
    QTest::keyClicks(Jump->search, QStringLiteral("bet"));
    Jump->lbsongs->setItemIndex(0);
    QTest::mouseClick(Jump->Button1, Qt::LeftButton);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    // Jump has moved the playlist's selection, yet the main window must stay locked until About
    // goes.
    QVERIFY(!Form1->isEnabled());
}

void TestAbout::destroyedWhileShownFreesMainWindow()
{
    openAbout();
    QVERIFY(!Form1->isEnabled());
    // About's destructor has to clear the global, since Windows4 deletes AboutBox again at the end
    // of the test; deleting a null pointer does nothing.
    delete AboutBox;
    QCOMPARE(AboutBox, nullptr);
    QVERIFY(Form1->isEnabled());
}

void TestAbout::dismissGivesTheFocusBack()
{
    // Disabling the main window takes its focus away; after OK the keys must reach the
    // control that had them, not the first one in Tab order.
    Form1->show();
    // QApplication::focusWidget() is null while none of the program's windows is active, so the
    // main window is activated before any focus is compared.
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Two controls are tried because code that always focused the same one could satisfy only one
    // of them.
    for (QWidget *had : {static_cast<QWidget *>(Form1->lbPlaylist), static_cast<QWidget *>(Form1->CheckBox1)}) {
        had->setFocus();
        QCOMPARE(QApplication::focusWidget(), had);
        openAbout();
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTRY_COMPARE(QApplication::focusWidget(), had);
    }
}

void TestAbout::mainWindowStaysOpenWhileAboutIsShown()
{
    QSignalSpy closed(Form1, &TForm1::closed);
    Form1->show();
    openAbout();
    // close() returns false when the window refuses its close event; the window must then stay
    // visible and emit no closed signal.
    QVERIFY(!Form1->close()); // the title bar's close button while the main window is locked
    QVERIFY(Form1->isVisible());
    QCOMPARE(closed.count(), 0);
    QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    QVERIFY(Form1->close());
    QCOMPARE(closed.count(), 1);
}

// F10 opens the menu wherever the focus is in the main window; its item is then chosen by keys.
void TestAbout::f10OpensTheMenu_data()
{
    // Qt Test calls a _data function before init() has created the windows, so the rows carry a
    // name and the test looks the widget up itself.
    QTest::addColumn<QString>("focus");
    QTest::newRow("playlist") << QStringLiteral("playlist");
    QTest::newRow("volume bar") << QStringLiteral("volume bar");
}

void TestAbout::f10OpensTheMenu()
{
    QFETCH(QString, focus);
    Windows4::setPlaylist({QStringLiteral("Alpha")});
    Form1->show();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QWidget *target = focus == QLatin1String("playlist") ? static_cast<QWidget *>(Form1->lbPlaylist)
                                                          : static_cast<QWidget *>(Form1->sbcVolume);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_F10);
    QTRY_VERIFY(Form1->About1->isVisible());
    // The volume bar must leave F10 to the menu and not take it as a move: the volume stays at its
    // starting 100.
    QCOMPARE(Form1->sbcVolume->value(), 100);
    // With no item active yet, Down goes to the menu's first item, and Return then triggers it.
    QTest::keyClick(Form1->About1, Qt::Key_Down);
    QCOMPARE(Form1->About1->activeAction(), Form1->AboutTumblewick1);
    QTest::keyClick(Form1->About1, Qt::Key_Return);
    QTRY_VERIFY(aboutShownAndMainLocked());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
