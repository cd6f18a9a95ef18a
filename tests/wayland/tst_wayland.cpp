// The windows under a Wayland compositor whose title bars the toolkit draws (Weston): a
// maximised or full-screen state, asked by such a title bar or started by the compositor's own
// keys, must leave every window, a message box included, at its size, back in its normal state
// and fixed, with the connection alive through the repaints that follow. A lost connection ends
// this process, which fails the test.

#include "Dialogs.h"
#include "WindowStates.h"
#include "Windows4.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

enum class Which { Main, Jump, Enqueue, About, Box, FileDialog };

constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

bool large(const QWidget *w)
{
    return (w->windowState() & kLarge) || (w->windowHandle()->windowStates() & kLarge);
}

// The client area whose size the window must keep: the main window's is below its menu bar.
QWidget *clientOf(QWidget *w)
{
    return w == Form1 ? Form1->centralWidget() : w;
}

QSize fixedClientSize(Which which)
{
    switch (which) {
    case Which::Main: return QSize(387, 471);
    case Which::Jump: return QSize(346, 354);
    case Which::Enqueue: return QSize(449, 368);
    case Which::About: return QSize(288, 221);
    case Which::Box: // whatever the box sized itself to
    case Which::FileDialog: // resizable
        return QSize();
    }
    return QSize();
}

// Runs check on the window, opened as the user opens it. A message box or file dialog is the
// program's own, shown through the dialog seam; check runs while it waits for its answer, and
// it is answered whatever check found.
void withWindow(Which which, const std::function<void(QWidget *)> &check)
{
    switch (which) {
    case Which::Main: check(Form1); return;
    case Which::Jump: QTest::keyClick(Form1->lbPlaylist, Qt::Key_J); check(Jump); return;
    case Which::Enqueue: QTest::keyClick(Form1->lbPlaylist, Qt::Key_V); check(Enq); return;
    case Which::About: Form1->AboutTumblewick1->trigger(); check(AboutBox); return;
    case Which::Box:
    case Which::FileDialog:
        break;
    }
    Dialogs *scripted = setDialogs(nullptr);
    QTimer::singleShot(0, [&check] {
        QWidget *dialog = nullptr;
        for (int i = 0; i < 300 && !dialog; ++i) {
            dialog = QApplication::activeModalWidget();
            if (!dialog)
                QTest::qWait(10);
        }
        if (!dialog) {
            QTest::qFail("no dialog came", __FILE__, __LINE__);
            return;
        }
        check(dialog);
        dialog->close();
    });
    if (which == Which::Box) {
        dialogs().showMessage(Form1, QStringLiteral("Eroare la deschiderea fisierului"));
    } else {
        FileDialog dialog;
        dialog.filter = QStringLiteral("Winamp Playlist|*m3u");
        dialogs().runFileDialog(Form1, dialog);
    }
    setDialogs(scripted);
}

// Presses keys on the X server that Weston's window lives in: Weston takes them as its own
// bindings and acts on the window that has the keyboard.
void pressCompositorKeys(const QString &keys)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("TW_WESTON_X_DISPLAY"));
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QVERIFY2(xdotool.waitForFinished(10000), "xdotool did not finish");
    QCOMPARE(xdotool.exitCode(), 0);
}

// How much of what Weston shows has exactly this colour. Weston's output is the top-left
// 1200 x 900 of its X display (on_weston.sh).
int onScreen(QRgb colour)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("screen.png"));
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-display"), qEnvironmentVariable("TW_WESTON_X_DISPLAY"),
                                            QStringLiteral("-window"), QStringLiteral("root"), shot});
    if (!import.waitForFinished(10000) || import.exitCode() != 0)
        return -1;
    const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < qMin(image.height(), 900); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < qMin(image.width(), 1200); ++x)
            count += (line[x] & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}

// Repaints while the compositor's answer comes and goes: each one is a commit the compositor
// checks against the state it configured.
void repaintAWhile(QWidget *w)
{
    for (int i = 0; i < 10; ++i) {
        w->repaint();
        QTest::qWait(20);
    }
}

// Back at its size and normal, with its size limits as before for the compositor too: a
// fixed-size window offers no resizing.
void checkAsItWas(QWidget *w, const QSize &size, const QSize &minimum, const QSize &maximum)
{
    QTRY_VERIFY_WITH_TIMEOUT(!large(w), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(clientOf(w)->size(), size, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w->windowHandle()->minimumSize(), minimum, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w->windowHandle()->maximumSize(), maximum, 3000);
    QVERIFY(w->isVisible());
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        installWindowStates(qApp);
    }

    void init()
    {
        m_w.reset(new Windows4);
        const QString song = Windows4::fixture(QStringLiteral("vbr_notag_3min.mp3"));
        Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")},
                              {song, song, song});
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->lbPlaylist->setFocus();
        // Playing, so the main window repaints on its own all along.
        Form1->lbPlaylist->setItemIndex(0);
        Form1->btnPlayClick();
    }
    void cleanup() { m_w.reset(); }

    void titleBarMaximiseLeavesTheWindowAsItWas_data()
    {
        QTest::addColumn<Which>("which");
        QTest::addColumn<Qt::WindowState>("state");
        QTest::newRow("main, maximised") << Which::Main << Qt::WindowMaximized;
        QTest::newRow("main, full screen") << Which::Main << Qt::WindowFullScreen;
        QTest::newRow("Jump") << Which::Jump << Qt::WindowMaximized;
        QTest::newRow("Enqueue") << Which::Enqueue << Qt::WindowMaximized;
        QTest::newRow("About") << Which::About << Qt::WindowMaximized;
    }
    // The request Qt's own title bar makes for its maximise button or a double-click on it.
    void titleBarMaximiseLeavesTheWindowAsItWas()
    {
        QFETCH(Which, which);
        QFETCH(Qt::WindowState, state);
        withWindow(which, [&](QWidget *w) {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const QSize size = fixedClientSize(which);
            QCOMPARE(w->windowHandle()->minimumSize(), w->windowHandle()->maximumSize());
            const QSize limit = w->windowHandle()->maximumSize();
            for (int round = 0; round < 3; ++round) {
                w->windowHandle()->setWindowStates(state);
                repaintAWhile(w);
                checkAsItWas(w, size, limit, limit);
                if (QTest::currentTestFailed())
                    return;
                QTest::mouseClick(Form1->lbPlaylist->viewport(), Qt::LeftButton, {},
                                  Form1->lbPlaylist->visualRect(Form1->lbPlaylist->model()->index(round, 0)).center());
                w->repaint();
                QTest::qWait(50);
            }
            QCOMPARE(clientOf(w)->size(), size);
        });
    }

    void compositorKeysLeaveTheWindowAsItWas_data()
    {
        QTest::addColumn<Which>("which");
        QTest::addColumn<QString>("keys");
        const QString maximise = QStringLiteral("super+shift+m");
        const QString fullScreen = QStringLiteral("super+shift+f");
        const QList<QPair<const char *, Which>> windows = {
            {"main", Which::Main}, {"Jump", Which::Jump}, {"Enqueue", Which::Enqueue},
            {"About", Which::About}, {"message box", Which::Box}, {"file dialog", Which::FileDialog}};
        for (const auto &[name, which] : windows) {
            QTest::addRow("%s, maximised", name) << which << maximise;
            QTest::addRow("%s, full screen", name) << which << fullScreen;
        }
    }
    // Weston's own keys: the compositor sends the state unasked, and the window must answer its
    // configure in size before it can leave the state.
    void compositorKeysLeaveTheWindowAsItWas()
    {
        QFETCH(Which, which);
        QFETCH(QString, keys);
        withWindow(which, [&](QWidget *w) {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 5000); // the keys act on the focused window
            const QSize size = fixedClientSize(which).isValid() ? fixedClientSize(which) : clientOf(w)->size();
            QCOMPARE(clientOf(w)->size(), size);
            const QSize minimum = w->windowHandle()->minimumSize();
            const QSize maximum = w->windowHandle()->maximumSize();
            if (which != Which::FileDialog)
                QCOMPARE(minimum, maximum);
            bool cameLarge = false;
            const auto watch = connect(w->windowHandle(), &QWindow::windowStateChanged, this,
                                       [&cameLarge](Qt::WindowState s) { cameLarge |= bool(s & kLarge); });
            for (int round = 0; round < 2; ++round) {
                cameLarge = false;
                pressCompositorKeys(keys);
                if (QTest::currentTestFailed())
                    break;
                QTRY_VERIFY_WITH_TIMEOUT(cameLarge, 5000); // the compositor did act
                repaintAWhile(w);
                checkAsItWas(w, size, minimum, maximum);
                if (QTest::currentTestFailed())
                    break;
            }
            disconnect(watch);
        });
    }

    // About's title bar minimises it as below. The main window, which About holds disabled, is
    // not left on screen alone: the compositor minimises it too. Once the main window is active
    // again (the desktop brings it back), so is About, mapped anew.
    void minimisedAboutTakesTheMainWindowAlong()
    {
        // Pure black: the main window's playlist and read-outs; the pointer and the panel's
        // clock have a few pixels of it. About's face colour fills most of About.
        const QRgb black = qRgb(0, 0, 0);
        const QRgb face = AboutBox->Panel2->palette().color(QPalette::Window).rgb();
        constexpr int kShown = 50000; // the playlist alone is 375 x 283, About 288 x 221
        constexpr int kGone = 1000;
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(black) > kShown, 5000);
        Form1->AboutTumblewick1->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(face) > kShown, 5000);
        QVERIFY(!Form1->isEnabled());

        AboutBox->windowHandle()->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(black) < kGone, 5000);
        QVERIFY(onScreen(face) < kShown);

        // Weston offers no way back from minimised. A desktop that does shows the main window and
        // activates it: here it is mapped anew, which Weston activates, as a restore would.
        Form1->hide();
        Form1->show();
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(black) > kShown, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(face) > kShown, 5000);
        QVERIFY(AboutBox->isVisible());
        QVERIFY(!Form1->isEnabled());
        AboutBox->OKButton->click();
        QVERIFY(Form1->isEnabled());
    }

private:
    QScopedPointer<Windows4> m_w;
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
