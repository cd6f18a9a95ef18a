// The windows under a Wayland compositor whose title bars the toolkit draws: a maximise asked
// by such a title bar (the same request as below) must leave every fixed-size window at its
// size, and the connection alive through the repaints that follow. A lost connection ends this
// process, which fails the test.

#include "Windows4.h"

#include <QAction>
#include <QGuiApplication>
#include <QScopedPointer>
#include <QTest>
#include <QWindow>

namespace {

enum class Which { Main, Jump, Enqueue, About };

QWidget *windowOf(Which which)
{
    switch (which) {
    case Which::Main: return Form1;
    case Which::Jump: return Jump;
    case Which::Enqueue: return Enq;
    case Which::About: return AboutBox;
    }
    return nullptr;
}

void open(Which which)
{
    switch (which) {
    case Which::Main: break;
    case Which::Jump: QTest::keyClick(Form1->lbPlaylist, Qt::Key_J); break;
    case Which::Enqueue: QTest::keyClick(Form1->lbPlaylist, Qt::Key_V); break;
    case Which::About: Form1->AboutTumblewick1->trigger(); break;
    }
}

bool large(const QWidget *w)
{
    constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;
    return (w->windowState() & kLarge) || (w->windowHandle()->windowStates() & kLarge);
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void init()
    {
        m_w.reset(new Windows4);
        Windows4::setPlaylist({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->lbPlaylist->setFocus();
    }
    void cleanup() { m_w.reset(); }

    void maximiseLeavesTheWindowAsItWas_data()
    {
        QTest::addColumn<Which>("which");
        QTest::addColumn<Qt::WindowState>("state");
        QTest::addColumn<QSize>("size");
        const QSize main(387, 471);
        QTest::newRow("main, maximised") << Which::Main << Qt::WindowMaximized << main;
        QTest::newRow("main, full screen") << Which::Main << Qt::WindowFullScreen << main;
        QTest::newRow("Jump") << Which::Jump << Qt::WindowMaximized << QSize(346, 354);
        QTest::newRow("Enqueue") << Which::Enqueue << Qt::WindowMaximized << QSize(449, 368);
        QTest::newRow("About") << Which::About << Qt::WindowMaximized << QSize(288, 221);
    }
    void maximiseLeavesTheWindowAsItWas()
    {
        QFETCH(Which, which);
        QFETCH(Qt::WindowState, state);
        QFETCH(QSize, size);
        open(which);
        QWidget *w = windowOf(which);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QWidget *client = which == Which::Main ? Form1->centralWidget() : w;

        for (int round = 0; round < 3; ++round) {
            w->windowHandle()->setWindowStates(state);
            // Repaints while the compositor's answer comes and goes: each one is a commit the
            // compositor checks against the state it configured.
            for (int i = 0; i < 10; ++i) {
                w->repaint();
                QTest::qWait(20);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!large(w), 3000);
            QTRY_COMPARE_WITH_TIMEOUT(client->size(), size, 3000);
            QTest::mouseClick(Form1->lbPlaylist->viewport(), Qt::LeftButton, {},
                              Form1->lbPlaylist->visualRect(Form1->lbPlaylist->model()->index(round, 0)).center());
            w->repaint();
            QTest::qWait(50);
        }
        QCOMPARE(client->size(), size);
        // Fixed again for the compositor too: it offers no resizing.
        QTRY_COMPARE_WITH_TIMEOUT(w->windowHandle()->maximumSize(), w->windowHandle()->minimumSize(), 3000);
        QVERIFY(w->isVisible());
    }

private:
    QScopedPointer<Windows4> m_w;
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
