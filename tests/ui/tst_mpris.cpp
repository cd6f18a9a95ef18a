// The desktop's media controls, driven over a private session bus as a desktop would: the name
// and identity, and each command against the button it stands for.

#include "Guard.h"
#include "MprisDesktop.h"
#include "ScrollBar.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScopedPointer>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <thread>

using namespace mpris;

namespace {

// What a command leaves behind, for comparing a bus command with its button.
struct Outcome {
    int currentSong;
    int selection;
    // What BASS_ChannelIsActive reports for songStream: a BASS_ACTIVE_* value, which is stopped
    // when no stream is loaded.
    std::uint32_t status;
    bool stoppedByUser;
    QString display;
    QString total;
    QStringList boxes;
    // The defaulted comparison covers each field, so a field added here is compared at once;
    // toString below has to be extended by hand.
    bool operator==(const Outcome &) const = default;
};

// QCOMPARE finds this overload through the argument's namespace and prints both outcomes with it
// when they differ. The string comes from QTest::toString and is freed by QtTest.
char *toString(const Outcome &o)
{
    // The last three texts go in with a single arg call, which replaces %5 to %7 in one pass. With
    // chained calls, a title or box text containing something like %6 would itself be taken for a
    // placeholder.
    return QTest::toString(QStringLiteral("current %1, selection %2, status %3, stoppedByUser %4, "
                                          "display '%5', total '%6', boxes [%7]")
                               .arg(o.currentSong)
                               .arg(o.selection)
                               .arg(o.status)
                               .arg(o.stoppedByUser)
                               .arg(o.display, o.total, o.boxes.join(QStringLiteral(" | "))));
}

// Reads the globals and the live Form1, so it must be called while the Desktop that owns the boxes
// still exists.
Outcome outcome(const ScriptedDialogs &boxes)
{
    QStringList shown;
    for (const ScriptedDialogs::Box &b : boxes.shown)
        shown.append(b.text);
    // The values are matched to the fields by position; keep this order the same as the
    // declarations in Outcome.
    return {currentSong,        Form1->lbPlaylist->itemIndex(), BASS_ChannelIsActive(songStream),
            stoppedByUser,      Form1->pnlDisplay->text(),      Form1->pntotaltime->text(),
            shown};
}

// A call as a media-key daemon makes it: from a thread of its own, so that this thread's event
// loop, and a box the command shows, run while the answer is awaited.
class CallFromElsewhere {
public:
    // The thread is started in the body, not in an initialiser, because the atomics are declared
    // after m_thread and must be initialised before the lambda writes to them. The clock is
    // started first for the same reason: the thread reads it.
    CallFromElsewhere(const QString &service, const QString &method)
    {
        const QDBusMessage message = QDBusMessage::createMethodCall(service, Mpris::kObjectPath, kPlayer, method);
        m_clock.start();
        m_thread = std::thread([this, message] {
            // Blocks the worker thread alone, for at most 30 s. The player answers from the test's
            // thread, so that thread has to keep its event loop running meanwhile.
            const QDBusMessage reply = desktop().call(message, QDBus::Block, 30000);
            // An error reply, a timeout included, leaves this false, so done() without answered()
            // means the call failed.
            m_answered = reply.type() == QDBusMessage::ReplyMessage;
            m_ms = m_clock.elapsed();
            // Set last: whoever sees done() return true can rely on answered() and ms() being
            // final.
            m_done = true;
        });
    }
    // The lambda uses this object, so the thread must end before the members go. Joining stops the
    // caller's event loop: if the call is still open, this can wait until its 30 s run out. Wait
    // for done() first.
    ~CallFromElsewhere() { m_thread.join(); }

    bool done() const { return m_done; }
    bool answered() const { return m_answered; }
    // Milliseconds from just before the thread started until the reply; -1 until then.
    qint64 ms() const { return m_ms; }

private:
    QElapsedTimer m_clock;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_answered{false};
    std::atomic<qint64> m_ms{-1};
};

// Real, blocking message boxes while alive.
struct RealBoxes {
    // setDialogs hands back the dialogs in force before, and the destructor puts exactly those
    // back, also when a failed check leaves the test early.
    Dialogs *scripted = setDialogs(nullptr);
    ~RealBoxes() { setDialogs(scripted); }
};

// Polls `check` while the event loop runs, also inside a box's own loop; when it returns true,
// the box open then (if any) is answered. After 15 s any box is answered anyway.
class WhileBoxes : public QObject {
public:
    // The check runs on the thread of the event loop, about every 10 ms, and is not called again
    // once it has returned true. It may capture locals of the test by reference if they are
    // declared before this object and so outlive it.
    explicit WhileBoxes(std::function<bool()> check) : m_check(std::move(check))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_finished || !m_check())
                return;
            // Recorded before the box is closed, since closing it lets the code that was blocked
            // in the box go on.
            m_finished = true;
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
        });
        m_poll.start(10);
        // A way out of a box that would otherwise block the test for good. It leaves m_finished
        // alone, so a test that ended this way still fails on finished().
        QTimer::singleShot(15000, this, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
        });
    }
    bool finished() const { return m_finished; }

private:
    std::function<bool()> m_check;
    QTimer m_poll;
    bool m_finished = false;
};

} // namespace

// One private bus serves the whole run, while each test gets a new Desktop. m_bus is declared
// before m_d and is therefore destroyed after it.
class TestMpris : public QObject {
    Q_OBJECT

private slots:
    // Runs before the first init(), which needs the bus. start() returns a description of the
    // problem, empty on success; if this check fails, QtTest runs none of the tests.
    void initTestCase()
    {
        const QString problem = m_bus.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void init();
    // Also runs after a failed test, so the next init() finds m_d empty.
    void cleanup() { m_d.reset(); }

    void answersWithItsNameAndIdentity();
    void enterOnAlphaThenNextStartsBeta();
    void commandRunsTheButtonsHandler_data();
    void commandRunsTheButtonsHandler();
    void commandsWaitWhileAboutHoldsTheWindow();
    void playWithNothingSelectedOrLoaded_data();
    void playWithNothingSelectedOrLoaded();
    void emptyPlaylistCommandActsOnlyOnTheLoadedSong_data();
    void emptyPlaylistCommandActsOnlyOnTheLoadedSong();
    void answerComesBeforeTheCommandsBox();
    void commandWhileABoxIsOpenIsAnsweredAndIgnored();
    void loopStatusIsPlaylist();
    void raiseShowsTheWindow();
    void noBusMeansNoServiceAndNoBox();
    void secondPlayerTakesItsOwnName();

private:
    PrivateBus m_bus;
    QScopedPointer<Desktop> m_d;
};

void TestMpris::init()
{
    // The new Desktop is built before reset() deletes an old one, so m_d must already be empty or
    // two would exist at once. cleanup() sees to that between tests; a test that calls init()
    // itself has to reset m_d first.
    m_d.reset(new Desktop);
    QVERIFY(m_d->player);
}

void TestMpris::answersWithItsNameAndIdentity()
{
    QCOMPARE(m_d->service(), QStringLiteral("org.mpris.MediaPlayer2.tumblewick"));
    // Asks the bus itself, so the name must really be held there and not just be reported by the
    // player.
    QVERIFY(desktop().interface()->isServiceRegistered(m_d->service()).value());
    QCOMPARE(m_d->property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tumblewick"));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("tumblewick"));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("CanQuit")), QVariant(false));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("CanRaise")), QVariant(true));
    QCOMPARE(m_d->property(kRoot, QStringLiteral("HasTrackList")), QVariant(false));
    for (const char *name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"})
        QVERIFY2(m_d->property(kPlayer, QLatin1String(name)) == QVariant(true), name);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);

    // Quit is refused quietly; local files are opened, nothing else.
    m_d->call(kRoot, QStringLiteral("Quit"));
    QVERIFY(Form1->isEnabled());
    QCOMPARE(m_d->property(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList(), QStringList{"file"});
    const QStringList types = m_d->property(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList();
    QVERIFY2(types.contains("audio/mpeg") && types.contains("audio/x-mpegurl"), qPrintable(types.join(' ')));
    QDBusMessage open = QDBusMessage::createMethodCall(m_d->service(), Mpris::kObjectPath, kPlayer, QStringLiteral("OpenUri"));
    open << QStringLiteral("http://example.org/x.mp3");
    // BlockWithGui keeps this thread's event loop turning while it waits. The player lives in the
    // same thread, and with plain Block it could not answer before the timeout.
    const QDBusMessage reply = desktop().call(open, QDBus::BlockWithGui, 10000);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    // Gives anything the refused call might have queued time to run, so that the row count and the
    // empty box list below mean something.
    QTest::qWait(50);
    QCOMPARE(Form1->lbPlaylist->items().count(), 3);
    QVERIFY(m_d->windows.boxes.shown.isEmpty());
}

void TestMpris::enterOnAlphaThenNextStartsBeta()
{
    Form1->lbPlaylist->setItemIndex(0);
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_Return);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("alpha"));

    m_d->call(kPlayer, QStringLiteral("Next"));
    // Next goes on from row 0, which Enter started, to row 1; song, selection, display, stream and
    // the published properties must all agree on it.
    QCOMPARE(currentSong, 1);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("beta"));
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QCOMPARE(m_d->metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("beta"));
}

// The table holds no expected results: the click on the button supplies them, and the bus command
// must leave the same Outcome.
void TestMpris::commandRunsTheButtonsHandler_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("button"); // the control whose click the command stands for
    QTest::addColumn<int>("playing");    // row started first; -1 none
    QTest::addColumn<bool>("paused");    // then paused
    QTest::addColumn<int>("selected");   // the selection before the command

    QTest::newRow("Play, nothing loaded") << "Play" << "btnPlay" << -1 << false << 1;
    // The selection is row 2 while the paused song is row 0, so resuming the song and starting the
    // selection would leave different outcomes.
    QTest::newRow("Play, paused: resumes") << "Play" << "btnPlay" << 0 << true << 2;
    QTest::newRow("Play, playing: restarts the selection") << "Play" << "btnPlay" << 0 << false << 1;
    // With row 0 loaded and no selection, both ways must show the same index error; its text is
    // compared through Outcome::boxes.
    QTest::newRow("Play, no selection: index error") << "Play" << "btnPlay" << 0 << false << -1;
    QTest::newRow("Pause") << "Pause" << "btnPause" << 1 << false << 1;
    // PlayPause has no button of its own: it stands for btnPause while a song plays, and for
    // btnPlay when the song is paused or nothing is loaded.
    QTest::newRow("PlayPause, playing: pauses") << "PlayPause" << "btnPause" << 1 << false << 1;
    QTest::newRow("PlayPause, paused: resumes") << "PlayPause" << "btnPlay" << 1 << true << 1;
    QTest::newRow("PlayPause, nothing loaded: plays") << "PlayPause" << "btnPlay" << -1 << false << 2;
    QTest::newRow("Stop") << "Stop" << "btnStop" << 0 << false << 0;
    QTest::newRow("Next") << "Next" << "btnNext" << 0 << false << 0;
    // The playlist has three rows, so row 2 is the last and Next has to go round to row 0;
    // Previous from row 0 goes round the other way.
    QTest::newRow("Next, last row: wraps") << "Next" << "btnNext" << 2 << false << 2;
    QTest::newRow("Previous") << "Previous" << "btnPrevious" << 1 << false << 1;
    QTest::newRow("Previous, first row: wraps") << "Previous" << "btnPrevious" << 0 << false << 0;
}

void TestMpris::commandRunsTheButtonsHandler()
{
    QFETCH(QString, method);
    QFETCH(QString, button);
    QFETCH(int, playing);
    QFETCH(bool, paused);
    QFETCH(int, selected);

    // The same start twice: once the button is clicked, once the command comes over the bus.
    auto arrange = [&] {
        if (playing >= 0)
            startRow(playing);
        if (paused)
            Form1->btnPauseClick();
        // Set after the start and the pause, so that the command meets the selection from the
        // table whatever those steps left behind.
        Form1->lbPlaylist->setItemIndex(selected);
        // Drops boxes from the preparation; the outcome must hold those of the command alone.
        m_d->windows.boxes.clear();
    };

    arrange();
    const QHash<QString, QToolButton *> buttons{{"btnPlay", Form1->btnPlay},
                                                {"btnPause", Form1->btnPause},
                                                {"btnStop", Form1->btnStop},
                                                {"btnNext", Form1->btnNext},
                                                {"btnPrevious", Form1->btnPrevious}};
    // value() returns a null pointer for an unknown name, and the click below needs a real button.
    QVERIFY(buttons.contains(button));
    QTest::mouseClick(buttons.value(button), Qt::LeftButton);
    // Taken now because the reset below destroys the window and the box list it is read from.
    const Outcome byButton = outcome(m_d->windows.boxes);

    // The second run needs a fresh player; otherwise it would start from what the click left. The
    // reset comes before init() so that two players never overlap.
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
    // Property writes are held off like the method calls: the volume must stay at 100 and must not
    // move to half, and shuffle must stay off.
    m_d->setProperty(kPlayer, QStringLiteral("Volume"), 0.5);
    m_d->setProperty(kPlayer, QStringLiteral("Shuffle"), true);
    QCOMPARE(currentSong, 0);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->sbcVolume->value(), 100);
    QVERIFY(!Form1->randomPlay);

    AboutBox->reject();
    QVERIFY(Form1->isEnabled());
    m_d->call(kPlayer, QStringLiteral("Next"));
    // Row 1 shows that the Next sent during About was dropped. Had it been kept, the two together
    // would have led from row 0 to row 2.
    QCOMPARE(currentSong, 1);
}

void TestMpris::playWithNothingSelectedOrLoaded_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("current");    // currentSong before the command
    QTest::addColumn<bool>("cleared");   // the playlist emptied first
    QTest::addColumn<int>("played");     // the row that plays after it; -1 none

    QTest::newRow("Play on a fresh start: row 0") << "Play" << 0 << false << 0;
    QTest::newRow("PlayPause on a fresh start: row 0") << "PlayPause" << 0 << false << 0;
    QTest::newRow("Play: the current song's row") << "Play" << 2 << false << 2;
    // Only rows 0 to 2 exist, so 7 cannot be used as a row and Play falls back to row 0; the 2 in
    // the row above is valid and is kept.
    QTest::newRow("Play, current song past the end: row 0") << "Play" << 7 << false << 0;
    QTest::newRow("Play, empty playlist: nothing") << "Play" << 0 << true << -1;
    QTest::newRow("PlayPause, empty playlist: nothing") << "PlayPause" << 0 << true << -1;
}

void TestMpris::playWithNothingSelectedOrLoaded()
{
    QFETCH(QString, method);
    QFETCH(int, current);
    QFETCH(bool, cleared);
    QFETCH(int, played);

    if (cleared)
        Form1->Button1Click();
    // Written after the playlist may have been emptied, so the table's value stands whatever that
    // click did to it.
    currentSong = current;
    // The precondition of each row: nothing selected and no stream, so currentSong is all that can
    // point to a row.
    QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
    QCOMPARE(songStream, AudioHandle(0));

    {
        CallFromElsewhere call(m_d->service(), method);
        // Runs the event loop while it polls, which lets the player answer. The block around the
        // call ends it before the result is checked.
        QTRY_VERIFY(call.done());
        QVERIFY(call.answered());
        QVERIFY2(call.ms() < 2000, qPrintable(QString::number(call.ms())));
    }
    // The command runs after its answer.
    if (played < 0) {
        // Nothing signals that a command did nothing, so a fixed wait gives it the chance to act
        // before the state is checked.
        QTest::qWait(100);
        QVERIFY(m_d->windows.boxes.shown.isEmpty());
        QCOMPARE(songStream, AudioHandle(0));
        QCOMPARE(Form1->lbPlaylist->itemIndex(), -1);
        return;
    }
    QTRY_COMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QVERIFY(m_d->windows.boxes.shown.isEmpty());
    QCOMPARE(currentSong, played);
    // The selection was -1 before, so the command must also have selected the row it started.
    QCOMPARE(Form1->lbPlaylist->itemIndex(), played);
    QCOMPARE(Form1->pnlDisplay->text(), kTitles.at(played));
    QVERIFY(!stoppedByUser);
}

void TestMpris::emptyPlaylistCommandActsOnlyOnTheLoadedSong_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("loaded");  // the song of row 1 before the playlist was emptied: BASS_ACTIVE_*, -1 none
    QTest::addColumn<int>("after");   // its status after the command

    // BASS_ACTIVE_STOPPED is 0, so "none" needs a value outside the statuses. The test loads a
    // song for loaded >= 0, which includes a stopped one.
    const int none = -1, stopped = int(BASS_ACTIVE_STOPPED), playing = int(BASS_ACTIVE_PLAYING),
              paused = int(BASS_ACTIVE_PAUSED);
    QTest::newRow("Next, nothing loaded") << "Next" << none << stopped;
    QTest::newRow("Previous, nothing loaded") << "Previous" << none << stopped;
    QTest::newRow("Play, nothing loaded") << "Play" << none << stopped;
    QTest::newRow("Next, a song playing") << "Next" << playing << playing;
    QTest::newRow("Previous, a song paused") << "Previous" << paused << paused;
    // Play on a playing song would start the selected row again; with no rows left, the song just
    // goes on playing.
    QTest::newRow("Play, a song playing") << "Play" << playing << playing;
    QTest::newRow("Play, a song stopped") << "Play" << stopped << stopped;
    // What the loaded song allows still acts.
    QTest::newRow("Play, a song paused: resumes") << "Play" << paused << playing;
    QTest::newRow("PlayPause, a song playing: pauses") << "PlayPause" << playing << paused;
    QTest::newRow("Stop, a song playing") << "Stop" << playing << stopped;
}

void TestMpris::emptyPlaylistCommandActsOnlyOnTheLoadedSong()
{
    // With no row, a command that would need one is answered and does nothing: no index error.
    QFETCH(QString, method);
    QFETCH(int, loaded);
    QFETCH(int, after);

    // Starting row 1 already gives the playing state; the paused and stopped states are reached
    // from there.
    if (loaded >= 0) {
        startRow(1);
        if (loaded == int(BASS_ACTIVE_PAUSED))
            Form1->btnPauseClick();
        if (loaded == int(BASS_ACTIVE_STOPPED))
            Form1->btnStopClick();
    }
    // Emptied after the song was loaded, which leaves a stream without a row. The display, song
    // number and track id are read after this, so they are compared with the state just before the
    // command.
    Form1->Button1Click();
    const QString shown = Form1->pnlDisplay->text();
    const int current = currentSong;
    auto trackId = [this] { return m_d->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(); };
    const QString track = trackId();
    m_d->windows.boxes.clear();

    QCOMPARE(m_d->call(kPlayer, method).type(), QDBusMessage::ReplyMessage);
    QTest::qWait(100); // the command runs after its answer
    QVERIFY(m_d->windows.boxes.shown.isEmpty());
    QCOMPARE(int(BASS_ChannelIsActive(songStream)), after);
    QCOMPARE(currentSong, current);
    QCOMPARE(Form1->pnlDisplay->text(), shown);
    QCOMPARE(trackId(), track);
    QCOMPARE(Form1->lbPlaylist->items().count(), 0);
}

void TestMpris::answerComesBeforeTheCommandsBox()
{
    // Play with a song loaded and no row selected shows the list index error and waits for the user.
    startRow(0);
    // Song 0 stays loaded but no row is selected, so Play has no index other than -1 to use; that
    // is the number in the box's text.
    Form1->lbPlaylist->setItemIndex(-1);
    RealBoxes real;
    CallFromElsewhere call(m_d->service(), QStringLiteral("Play"));
    bool boxOpenAtAnswer = false;
    QString boxText;
    // Holds back until the answer is in and then until the box is open, so true means the answer
    // did not wait for the box. If it did wait, the 15 s fallback would close the box, no box
    // would be found afterwards, and finished() would still be false.
    WhileBoxes watch([&] {
        if (!call.done())
            return false;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return false; // the answer came first; the box follows
        boxOpenAtAnswer = true;
        boxText = box->text();
        return true;
    });
    // Longer than the 15 s fallback, so a box left open is closed before this gives up.
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished(), 20000);
    QVERIFY(call.answered());
    QVERIFY(boxOpenAtAnswer);
    QCOMPARE(boxText, QStringLiteral("List index out of bounds (-1)"));
}

void TestMpris::commandWhileABoxIsOpenIsAnsweredAndIgnored()
{
    startRow(0);
    RealBoxes real;
    // Empty at first, because the call must not start until a box is open. Declared before watch,
    // whose check refers to it.
    std::unique_ptr<CallFromElsewhere> call;
    bool answeredWhileOpen = false;
    WhileBoxes watch([&] {
        if (!QApplication::activeModalWidget())
            return false;
        // Sends Next once, on the first poll that finds the box open; later polls wait for its
        // answer, and then the box is closed.
        if (!call)
            call.reset(new CallFromElsewhere(m_d->service(), QStringLiteral("Next")));
        if (!call->done())
            return false;
        answeredWhileOpen = call->answered();
        return true;
    });
    // Does not return until the box is closed, so watch has to be in place before it. The box's
    // own event loop runs both the poll and the player's answer.
    guarded(Form1, [] { dialogs().showMessage(Form1, QStringLiteral("a box")); });
    QVERIFY(watch.finished());
    QVERIFY(answeredWhileOpen);
    QTest::qWait(100); // nothing was kept for later either
    QCOMPARE(currentSong, 0);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("alpha"));
}

void TestMpris::loopStatusIsPlaylist()
{
    // Agrees with Next and Previous going round at the ends of the list.
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
}

void TestMpris::raiseShowsTheWindow()
{
    Form1->showMinimized();
    // The window system changes the state in its own time, so minimising, restoring and activating
    // are each polled for.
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
    // Makes sure the start below really gets a dead connection.
    QVERIFY(!nowhere.isConnected());
    m_d->windows.boxes.clear();
    QCOMPARE(Mpris::start(&Form1->control(), nowhere), nullptr);
    QVERIFY(m_d->windows.boxes.shown.isEmpty());
    // Qt keeps named connections in a global table until they are disconnected.
    QDBusConnection::disconnectFromBus(QStringLiteral("tw-test-nowhere"));
}

void TestMpris::secondPlayerTakesItsOwnName()
{
    // Another connection stands for a second running player.
    const QString own = QStringLiteral("org.mpris.MediaPlayer2.tumblewick.instance%1").arg(QCoreApplication::applicationPid());
    // The player from init() already holds the plain name, so this one must take the name ending
    // in its process id.
    Mpris *second = Mpris::start(&Form1->control(), desktop());
    QVERIFY(second);
    QCOMPARE(second->serviceName(), own);
    // Names belong to the whole bus, so the other connection sees this one too.
    QVERIFY(playerBus().interface()->isServiceRegistered(own).value());
    // Must give back its own name and leave the first player's alone; the two checks below cover
    // both.
    delete second;
    QVERIFY(!playerBus().interface()->isServiceRegistered(own).value());
    QVERIFY(playerBus().interface()->isServiceRegistered(m_d->service()).value());
}

QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
