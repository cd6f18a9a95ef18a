// The tool windows and the window manager: each is a dialog-type transient of the main window,
// and the key or menu item that opens it brings it back when it was minimised or covered,
// with its contents as they were. Every window, boxes and file dialogs included, leaves a
// maximised or full-screen state the window manager puts it in, at its own size and place.

#include "Dialogs.h"
#include "WindowStates.h"
#include "Windows4.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopedPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// The rows name a window by value because a _data function runs before init(), when the form
// pointers do not yet belong to the windows under test.
enum class Tool { Jump, Enqueue, About };

// Reads the global pointer at the time of the call, so it has to be used inside a test, after
// init(). The final return is reached only by a value outside the enumeration.
QWidget *windowOf(Tool tool)
{
    switch (tool) {
    case Tool::Jump: return Jump;
    case Tool::Enqueue: return Enq;
    case Tool::About: return AboutBox;
    }
    return nullptr;
}

// Opens the window the way the user does: J or V in the playlist, or the menu item.
void openByUser(Tool tool)
{
    switch (tool) {
    case Tool::Jump:
        QTest::keyClick(Form1->lbPlaylist, Qt::Key_J);
        break;
    case Tool::Enqueue:
        QTest::keyClick(Form1->lbPlaylist, Qt::Key_V);
        break;
    case Tool::About:
        Form1->AboutTumblewick1->trigger();
        break;
    }
}

} // namespace

// init() gives each test new windows with a shown main window and two titles, and cleanup()
// removes them. A test then opens a tool window through openByUser, finds it with windowOf, puts
// it in the state a user or window manager could, and checks how it comes back.
class TestToolWindows : public QObject {
    Q_OBJECT

private slots:
    // Installed once on the application object, so it serves the windows of all the tests here. It
    // has to come before the first window; the application object already exists by then.
    void initTestCase() { installWindowStates(qApp); }

    void init()
    {
        // reset(new ...) builds the new windows before deleting old ones. cleanup() has to have
        // emptied m_w first, or two sets would share the same global pointers for a moment.
        m_w.reset(new Windows4);
        Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->lbPlaylist->setFocus();
    }
    void cleanup() { m_w.reset(); }

    void transientDialogOfTheMainWindow_data();
    void transientDialogOfTheMainWindow();
    void openingAgainBringsAMinimisedWindowBack_data();
    void openingAgainBringsAMinimisedWindowBack();
    void activatingTheLockedMainWindowBringsAboutBack();
    void enterClicksTheFocusedButton_data();
    void enterClicksTheFocusedButton();
    void largeStatesAreLeft_data();
    void largeStatesAreLeft();

private:
    QScopedPointer<Windows4> m_w;
};

void TestToolWindows::transientDialogOfTheMainWindow_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("Jump: no buttons") << Tool::Jump << false;
    QTest::newRow("Enqueue: close only") << Tool::Enqueue << true;
    QTest::newRow("About: no buttons") << Tool::About << false;
}

void TestToolWindows::transientDialogOfTheMainWindow()
{
    QFETCH(Tool, tool);
    QFETCH(bool, closeButton);
    openByUser(tool);
    QWidget *w = windowOf(tool);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowType(), tool == Tool::About ? Qt::Dialog : Qt::Tool);
    // The native window exists only once the widget has been created on screen, so the tool has to
    // be opened first. The check also protects the dereference that follows.
    QVERIFY(w->windowHandle());
    // The tie to the main window is held by the native windows, not by the widgets, which is why
    // parentWidget() can be null further down.
    QCOMPARE(w->windowHandle()->transientParent(), Form1->windowHandle());
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    // The hint combines the minimise and the maximise bit, so the negated test demands that both
    // are off.
    QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closeButton);
    if (!closeButton)
        QVERIFY(!(flags & Qt::WindowSystemMenuHint)); // no window menu either
    // A transient, not a child: disabling the main window for About leaves it usable.
    QVERIFY(!w->parentWidget());
}

void TestToolWindows::openingAgainBringsAMinimisedWindowBack_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::newRow("J") << Tool::Jump;
    QTest::newRow("V") << Tool::Enqueue;
    QTest::newRow("About menu") << Tool::About;
}

void TestToolWindows::openingAgainBringsAMinimisedWindowBack()
{
    QFETCH(Tool, tool);
    openByUser(tool);
    QWidget *w = windowOf(tool);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The search text is the content that has to survive. Only Alpha contains "l" and only Beta
    // contains "e", so each search leaves one title; a window that came back reset would list both
    // or show an empty field.
    if (tool == Tool::Jump)
        Jump->search->setText(QStringLiteral("l"));
    if (tool == Tool::Enqueue)
        Enq->search->setText(QStringLiteral("e"));
    const QPoint at = w->pos();

    w->showMinimized();
    // Makes sure that the second opening has something to undo; otherwise the checks below would
    // pass without it.
    QVERIFY(w->isMinimized());
    if (tool == Tool::About)
        Form1->setEnabled(true); // the menu item is out of reach otherwise; only its action counts
    openByUser(tool);

    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    QVERIFY(w->isEnabled());
    QCOMPARE(w->pos(), at);
    if (tool == Tool::Jump) {
        QCOMPARE(Jump->search->text(), QStringLiteral("l"));
        QCOMPARE(Jump->lbsongs->items().texts(), QStringList{QStringLiteral("Alpha")});
    }
    if (tool == Tool::Enqueue) {
        QCOMPARE(Enq->search->text(), QStringLiteral("e"));
        QCOMPARE(Enq->lbadd->items().texts(), QStringList{QStringLiteral("Beta")});
    }
    // The test unlocked the main window above, so it can be disabled here only if opening About
    // again locks it again.
    if (tool == Tool::About)
        QVERIFY(!Form1->isEnabled());
    QVERIFY(m_w->boxes.shown.isEmpty());
}

void TestToolWindows::activatingTheLockedMainWindowBringsAboutBack()
{
    openByUser(Tool::About);
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    AboutBox->showMinimized();
    QVERIFY(!Form1->isEnabled());
    // Stands for the user picking the main window while About is minimised. It is disabled and
    // only About's OK unlocks it, so without About coming back the program could not be used.
    Form1->activateWindow();
    // Activation arrives later, hence the waiting check. Either window may be the active one,
    // because the main window may already have handed over to About when this is evaluated.
    QTRY_VERIFY(Form1->isActiveWindow() || AboutBox->isActiveWindow());
    QTRY_VERIFY(!AboutBox->isMinimized());
    QVERIFY(AboutBox->isVisible());
    QVERIFY(!Form1->isEnabled()); // still locked until OK
}

void TestToolWindows::enterClicksTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("button"); // Button1, Button2, ...; 0 for About's OK
    QTest::addColumn<int>("key");
    // Return and the keypad's Enter are different key codes, so a handler can accept one and miss
    // the other. The main window is tried with both.
    QTest::newRow("Clear Playlist, Return") << "main" << 1 << int(Qt::Key_Return);
    QTest::newRow("Clear Playlist, keypad Enter") << "main" << 1 << int(Qt::Key_Enter);
    for (int b : {1, 2})
        QTest::newRow(qPrintable(QStringLiteral("Jump Button%1").arg(b))) << "jump" << b << int(Qt::Key_Return);
    for (int b : {1, 2, 3, 4})
        QTest::newRow(qPrintable(QStringLiteral("Enqueue Button%1").arg(b))) << "enq" << b << int(Qt::Key_Return);
    QTest::newRow("About OK") << "about" << 0 << int(Qt::Key_Return);
}

void TestToolWindows::enterClicksTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(int, button);
    QFETCH(int, key);

    QPushButton *target = nullptr;
    if (window == "main") {
        target = Form1->Button1;
    } else if (window == "jump") {
        openByUser(Tool::Jump);
        target = button == 1 ? Jump->Button1 : Jump->Button2;
    } else if (window == "enq") {
        openByUser(Tool::Enqueue);
        // Buttons are numbered from 1 and the list from 0, so Button3 is entry 2. A number outside
        // 1 to 4 would break at().
        target = QList<QPushButton *>{Enq->Button1, Enq->Button2, Enq->Button3, Enq->Button4}.at(button - 1);
    } else {
        openByUser(Tool::About);
        target = AboutBox->OKButton;
    }
    QWidget *w = target->window();
    QVERIFY(w->isVisible());
    QVERIFY(target->isEnabled());
    // hasFocus() is true only inside the active window, so activation comes first and the check
    // below waits for it.
    w->activateWindow();
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());

    // The spy is created after the focus has settled and so counts only what the key does. The
    // count has to be exactly one: a key handled both by the button and by its window would give
    // two.
    QSignalSpy clicks(target, &QAbstractButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
    if (window == "main")
        QCOMPARE(Form1->lbPlaylist->items().count(), 0); // the playlist was cleared
}

void TestToolWindows::largeStatesAreLeft_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<Qt::WindowState>("state");
    // These strings are labels and keys at once. "Jump", "Enqueue" and "About" have to match the
    // map in the test, since a name not found there is taken for a dialog. Seven windows in two
    // states make 14 rows.
    for (const char *window : {"main", "Jump", "Enqueue", "About", "message box", "question", "file dialog"}) {
        QTest::addRow("%s, maximised", window) << window << Qt::WindowMaximized;
        QTest::addRow("%s, full screen", window) << window << Qt::WindowFullScreen;
    }
}

// The platform reports the state as a window manager does when its title bar button, a
// double-click on the title or one of its keys puts a window in it.
void TestToolWindows::largeStatesAreLeft()
{
    QFETCH(QString, window);
    QFETCH(Qt::WindowState, state);
    // The state is captured by value because the lambda is copied into the timer callback below. A
    // failing check returns only from the lambda, but it is still recorded against the test.
    const auto check = [state](QWidget *w) {
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect before = w->geometry();
        w->windowHandle()->setWindowStates(state);
        QTRY_VERIFY(!(w->windowHandle()->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
        // The native window and the widget each keep a state, and both have to be normal again.
        // The old geometry may arrive later through events, so the next check waits for it.
        QVERIFY(!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
        QTRY_COMPARE(w->geometry(), before);
        QVERIFY(w->isVisible());
    };

    const QMap<QString, Tool> tools = {{"Jump", Tool::Jump}, {"Enqueue", Tool::Enqueue}, {"About", Tool::About}};
    if (window == "main") {
        check(Form1);
        return;
    }
    if (tools.contains(window)) {
        openByUser(tools.value(window));
        check(windowOf(tools.value(window)));
        return;
    }
    // The program's own dialogs, through the dialog seam; check runs while one waits.
    Dialogs *scripted = setDialogs(nullptr);
    // The guard puts the scripted dialogs back however the function ends, so the tests that follow
    // do not open real ones.
    const auto restore = qScopeGuard([scripted] { setDialogs(scripted); });
    // This has to be queued before the dialog calls below, which return only when the dialog is
    // closed. The callback runs from the event loop the dialog starts.
    QTimer::singleShot(0, [check] {
        // Closes the dialog on each way out of the callback, a failed check included. Without it
        // the waiting call would not return and the test would hang.
        const auto answer = qScopeGuard([] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        QTRY_VERIFY(QApplication::activeModalWidget());
        check(QApplication::activeModalWidget());
    });
    if (window == "message box") {
        dialogs().showError(Form1, QStringLiteral("List index out of bounds (3)."));
    } else if (window == "question") {
        dialogs().askYesNo(Form1, QStringLiteral("Doriti sa-l salvati ca default playlist?"),
                            QStringLiteral("Playlist Default"));
    } else {
        FileDialog dialog;
        dialog.filter = QStringLiteral("Winamp Playlist|*m3u");
        dialogs().runFileDialog(Form1, dialog);
    }
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestToolWindows)
#include "tst_toolwindows.moc"
