// The desktop's media controls, driven over a private session bus as a desktop would: the name
// and identity, and each command against the button it stands for.

#include "MprisDesktop.h"
#include "ScrollBar.h"

#include <QDBusConnectionInterface>
#include <QLabel>
#include <QScopedPointer>
#include <QToolButton>

using namespace mpris;

namespace {

// What a command leaves behind, for comparing a bus command with its button.
struct Outcome {
    int currentSong;
    int selection;
    std::uint32_t status;
    bool stoppedByUser;
    QString display;
    QString total;
    QStringList boxes;
    bool operator==(const Outcome &) const = default;
};

char *toString(const Outcome &o)
{
    return QTest::toString(QStringLiteral("current %1, selection %2, status %3, stoppedByUser %4, "
                                          "display '%5', total '%6', boxes [%7]")
                               .arg(o.currentSong)
                               .arg(o.selection)
                               .arg(o.status)
                               .arg(o.stoppedByUser)
                               .arg(o.display, o.total, o.boxes.join(QStringLiteral(" | "))));
}

Outcome outcome(const ScriptedPlatform &boxes)
{
    QStringList shown;
    for (const ScriptedPlatform::Box &b : boxes.shown)
        shown.append(b.text);
    return {currentSong,        Form1->lbPlaylist->itemIndex(), BASS_ChannelIsActive(songStream),
            stoppedByUser,      Form1->pnlDisplay->text(),      Form1->pntotaltime->text(),
            shown};
}

} // namespace

class TestMpris : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = m_bus.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void init();
    void cleanup() { m_d.reset(); }

    void answersWithItsNameAndIdentity();
    void enterOnAlphaThenNextStartsBeta();
    void commandRunsTheButtonsHandler_data();
    void commandRunsTheButtonsHandler();
    void commandsWaitWhileAboutHoldsTheWindow();
    void raiseShowsTheWindow();
    void noBusMeansNoServiceAndNoBox();
    void secondPlayerTakesItsOwnName();

private:
    PrivateBus m_bus;
    QScopedPointer<Desktop> m_d;
};

void TestMpris::init()
{
    m_d.reset(new Desktop);
    QVERIFY(m_d->player);
}

void TestMpris::answersWithItsNameAndIdentity()
{
    QCOMPARE(m_d->service(), QStringLiteral("org.mpris.MediaPlayer2.tumblewick"));
    QVERIFY(desktop().interface()->isServiceRegistered(m_d->service()).value());
    QCOMPARE(m_d->property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tumblewick"));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("tumblewick"));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("CanQuit")), QVariant(false));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("CanRaise")), QVariant(true));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("HasTrackList")), QVariant(false));
    for (const char *name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"})
        QVERIFY2(m_d->property(kPlayer, QLatin1String(name)) == QVariant(true), name);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);

    // Quit is refused quietly; opening URIs is not offered.
    m_d->call(kRoot, QStringLiteral("Quit"));
    QVERIFY(Form1->isEnabled());
    QDBusMessage open = QDBusMessage::createMethodCall(m_d->service(), Mpris::kObjectPath, kPlayer, QStringLiteral("OpenUri"));
    open << QStringLiteral("file:///x.mp3");
    const QDBusMessage reply = desktop().call(open, QDBus::BlockWithGui, 10000);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    QCOMPARE(Form1->lbPlaylist->items().count(), 3);
}

void TestMpris::enterOnAlphaThenNextStartsBeta()
{
    Form1->lbPlaylist->setItemIndex(0);
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_Return);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("alpha"));

    m_d->call(kPlayer, QStringLiteral("Next"));
    QCOMPARE(currentSong, 1);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("beta"));
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QCOMPARE(m_d->metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("beta"));
}

void TestMpris::commandRunsTheButtonsHandler_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("button"); // the control whose click the command stands for
    QTest::addColumn<int>("playing");    // row started first; -1 none
    QTest::addColumn<bool>("paused");    // then paused
    QTest::addColumn<int>("selected");   // the selection before the command
    QTest::addColumn<bool>("cleared");   // the playlist emptied before the command

    QTest::newRow("Play, nothing loaded") << "Play" << "btnPlay" << -1 << false << 1 << false;
    QTest::newRow("Play, paused: resumes") << "Play" << "btnPlay" << 0 << true << 2 << false;
    QTest::newRow("Play, playing: restarts the selection") << "Play" << "btnPlay" << 0 << false << 1 << false;
    QTest::newRow("Play, no selection: index error") << "Play" << "btnPlay" << 0 << false << -1 << false;
    QTest::newRow("Pause") << "Pause" << "btnPause" << 1 << false << 1 << false;
    QTest::newRow("PlayPause, playing: pauses") << "PlayPause" << "btnPause" << 1 << false << 1 << false;
    QTest::newRow("PlayPause, paused: resumes") << "PlayPause" << "btnPlay" << 1 << true << 1 << false;
    QTest::newRow("PlayPause, nothing loaded: plays") << "PlayPause" << "btnPlay" << -1 << false << 2 << false;
    QTest::newRow("Stop") << "Stop" << "btnStop" << 0 << false << 0 << false;
    QTest::newRow("Next") << "Next" << "btnNext" << 0 << false << 0 << false;
    QTest::newRow("Next, last row: wraps") << "Next" << "btnNext" << 2 << false << 2 << false;
    QTest::newRow("Next, empty playlist: index error") << "Next" << "btnNext" << 0 << false << -1 << true;
    QTest::newRow("Previous") << "Previous" << "btnPrevious" << 1 << false << 1 << false;
    QTest::newRow("Previous, first row: wraps") << "Previous" << "btnPrevious" << 0 << false << 0 << false;
    QTest::newRow("Previous, empty playlist: index error") << "Previous" << "btnPrevious" << 1 << false << -1 << true;
}

void TestMpris::commandRunsTheButtonsHandler()
{
    QFETCH(QString, method);
    QFETCH(QString, button);
    QFETCH(int, playing);
    QFETCH(bool, paused);
    QFETCH(int, selected);
    QFETCH(bool, cleared);

    // The same start twice: once the button is clicked, once the command comes over the bus.
    auto arrange = [&] {
        if (playing >= 0)
            startRow(playing);
        if (paused)
            Form1->btnPauseClick();
        if (cleared)
            Form1->Button1Click();
        Form1->lbPlaylist->setItemIndex(selected);
        m_d->windows.boxes.clear();
    };

    arrange();
    const QHash<QString, QToolButton *> buttons{{"btnPlay", Form1->btnPlay},
                                                {"btnPause", Form1->btnPause},
                                                {"btnStop", Form1->btnStop},
                                                {"btnNext", Form1->btnNext},
                                                {"btnPrevious", Form1->btnPrevious}};
    QVERIFY(buttons.contains(button));
    QTest::mouseClick(buttons.value(button), Qt::LeftButton);
    const Outcome byButton = outcome(m_d->windows.boxes);

    m_d.reset();
    init();
    arrange();
    m_d->call(kPlayer, method);
    const Outcome byBus = outcome(m_d->windows.boxes);

    QCOMPARE(byBus, byButton);
}

void TestMpris::commandsWaitWhileAboutHoldsTheWindow()
{
    startRow(0);
    Form1->AboutTumblewick1Click();
    QVERIFY(!Form1->isEnabled());
    m_d->call(kPlayer, QStringLiteral("Next"));
    m_d->call(kPlayer, QStringLiteral("Pause"));
    m_d->setProperty(kPlayer, QStringLiteral("Volume"), 0.5);
    m_d->setProperty(kPlayer, QStringLiteral("Shuffle"), true);
    QCOMPARE(currentSong, 0);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->sbcVolume->value(), 100);
    QVERIFY(!Form1->randomPlay);

    AboutBox->reject();
    QVERIFY(Form1->isEnabled());
    m_d->call(kPlayer, QStringLiteral("Next"));
    QCOMPARE(currentSong, 1);
}

void TestMpris::raiseShowsTheWindow()
{
    Form1->showMinimized();
    QTRY_VERIFY(Form1->isMinimized());
    m_d->call(kRoot, QStringLiteral("Raise"));
    QTRY_VERIFY(!Form1->isMinimized());
    QVERIFY(Form1->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
}

void TestMpris::noBusMeansNoServiceAndNoBox()
{
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("tw-test-nowhere"));
    QVERIFY(!nowhere.isConnected());
    m_d->windows.boxes.clear();
    QCOMPARE(Mpris::start(Form1, nowhere), nullptr);
    QVERIFY(m_d->windows.boxes.shown.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("tw-test-nowhere"));
}

void TestMpris::secondPlayerTakesItsOwnName()
{
    // Another connection stands for a second running player.
    const QString own = QStringLiteral("org.mpris.MediaPlayer2.tumblewick.instance%1").arg(QCoreApplication::applicationPid());
    Mpris *second = Mpris::start(Form1, desktop());
    QVERIFY(second);
    QCOMPARE(second->serviceName(), own);
    QVERIFY(playerBus().interface()->isServiceRegistered(own).value());
    delete second;
    QVERIFY(!playerBus().interface()->isServiceRegistered(own).value());
    QVERIFY(playerBus().interface()->isServiceRegistered(m_d->service()).value());
}

QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
