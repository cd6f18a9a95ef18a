// The commands and state the desktop's services use, given to the core with no window: each
// runs through the view's guard and tells what it changed; the state is the core's own.

#include "PlayerControl.h"
#include "RecordingView.h"
#include "playercommands.h"

#include <QTemporaryDir>
#include <QTest>

// Drives a windowless Player through its PlayerControl and checks commands by the state the
// control reports, by what RecordingView was asked to show and by the number of change notices.
// Each test gets a new player and view from init. songStream, currentSong, stoppedByUser and
// seeking live outside the player and outlast it; cleanup resets only songStream, so a test that
// depends on another of them sets it first. A test fills the rows, then sets the selection where
// the command needs one, and only then gives the command.
class TestControl : public QObject {
    Q_OBJECT

    std::unique_ptr<Player> m_player;
    std::unique_ptr<RecordingView> m_view;
    int m_told = 0; // notifications of a changed state

    PlayerControl &control() { return m_player->control(); }

    // Row 0 of a playlist of one song, started and paused: the position stands still.
    void pausedSong(const QString &name)
    {
        m_view->setRows({name}, {fixture(name)});
        m_view->selection = 0;
        control().play();
        // A failed check here returns from this helper only: the calling test is not stopped by it
        // and runs on.
        QVERIFY(songStream != 0);
        control().pause();
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PAUSED);
    }

private slots:
    void initTestCase() { QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr)); }
    void cleanupTestCase() { BASS_Free(); }
    void init()
    {
        m_player = std::make_unique<Player>();
        m_view = std::make_unique<RecordingView>(*m_player);
        m_told = 0;
        // Registered after the view is attached and the count zeroed, so m_told holds only what
        // the test itself causes.
        control().onStateChanged(this, [this] { ++m_told; });
    }
    void cleanup()
    {
        // The player goes first because it was given a pointer to the view, which must still be
        // alive while the player is destroyed. The view's own reference to the player is not used
        // after that.
        m_player.reset();
        m_view.reset();
        BASS_StreamFree(songStream);
        songStream = 0;
        // The output is initialised once for all tests, so a volume set by one is put back to full
        // here. The settings test counts on starting from 100.
        BASS_SetVolume(1.0f);
    }

    void transportCommandsChangeTheStateAndTellIt()
    {
        m_view->setRows({"t0", "t1", "t2"}, shortSongs(3));
        QCOMPARE(control().playerState().rows, 3);
        // How many notices filling the rows gives is left open; the later counts are taken from
        // this baseline.
        const int rowsTold = m_told;
        QVERIFY(rowsTold >= 1); // the rows changed

        m_view->selection = 1;
        control().play();
        PlayerState state = control().playerState();
        QCOMPARE(state.status, PlayerState::Status::Playing);
        QCOMPARE(state.song, quint64(1));
        QCOMPARE(state.title, QStringLiteral("t1"));
        QCOMPARE(state.file, QFile::encodeName(shortSongs(3).at(1)));
        QVERIFY(state.lengthUs > 0);
        QCOMPARE(m_told, rowsTold + 1);

        control().pause();
        QCOMPARE(control().playerState().status, PlayerState::Status::Paused);
        control().pause(); // nothing changes: nothing is told
        QCOMPARE(m_told, rowsTold + 2);

        control().next();
        state = control().playerState();
        QCOMPARE(state.title, QStringLiteral("t2"));
        QCOMPARE(state.song, quint64(2));
        QCOMPARE(currentSong, 2);
        control().previous();
        QCOMPARE(control().playerState().title, QStringLiteral("t1"));
        control().stop();
        QCOMPARE(control().playerState().status, PlayerState::Status::Stopped);
        QVERIFY(stoppedByUser);
        // Five changes since the baseline: play, the first pause, next, previous and stop. The
        // second pause adds none.
        QCOMPARE(m_told, rowsTold + 5);
        QVERIFY(m_view->errors.isEmpty());
    }

    void anErrorShowsInTheGuardAndEndsTheCommand()
    {
        m_view->setRows({"t0", "gone"}, {shortSongs(1).at(0), "/nonexistent/gone.mp3"});
        m_view->selection = -1;
        control().play(); // the Play button with no row selected
        // The error left the play step and runStep caught it, keeping its text. The command ended
        // there, so no stream was made.
        QCOMPARE(m_view->errors, QStringList{"List index out of bounds (-1)"});
        QCOMPARE(songStream, AudioHandle(0));
        QCOMPARE(control().playerState().status, PlayerState::Status::Stopped);

        m_view->selection = 1;
        control().play(); // a row whose file does not open shows its box, the rest goes on
        // A file that does not open is told by a message box and not by an error thrown out of the
        // step, so errors still holds only the one from before.
        QCOMPARE(m_view->messages, QStringList{"Eroare la deschiderea fisierului"});
        QCOMPARE(m_view->errors.size(), 1);
        QCOMPARE(control().playerState().song, quint64(0));
    }

    void playFromTheDesktopMeansIt_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("plays"); // the row that starts; -1 for none
        QTest::newRow("no rows: nothing, no box") << 0 << 0 << -1 << -1;
        QTest::newRow("nothing selected: the current song's row") << 3 << 2 << -1 << 2;
        QTest::newRow("the current row is gone: row 0") << 3 << 7 << -1 << 0;
        QTest::newRow("a row selected: that row") << 3 << 2 << 1 << 1;
    }
    void playFromTheDesktopMeansIt()
    {
        QFETCH(int, rows);
        QFETCH(int, plays);
        // With rows at 0 both lists are empty, and the test ends at the check that no stream was
        // made.
        m_view->setRows(QStringList{"t0", "t1", "t2"}.mid(0, rows), shortSongs(rows));
        QFETCH(int, current);
        // Set for each data row, since the value left by an earlier test would otherwise choose
        // the row to play.
        currentSong = current;
        QFETCH(int, selected);
        m_view->selection = selected;
        control().playFromDesktop();
        QVERIFY(m_view->errors.isEmpty());
        QVERIFY(m_view->messages.isEmpty());
        if (plays < 0) {
            QCOMPARE(songStream, AudioHandle(0));
            return;
        }
        QCOMPARE(control().playerState().status, PlayerState::Status::Playing);
        QCOMPARE(control().playerState().title, QStringLiteral("t%1").arg(plays));
        // The row that starts also becomes the selected one, even where nothing was selected
        // before.
        QCOMPARE(m_view->selection, plays);
    }

    void settingsAreHeldAndShown_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("held");
        QTest::newRow("volume") << "volume" << 30 << 30;
        QTest::newRow("volume above full") << "volume" << 130 << 100;
        QTest::newRow("volume below silence") << "volume" << -5 << 0;
        QTest::newRow("delay") << "delay" << 4 << 4;
        QTest::newRow("delay past the bar's end") << "delay" << 99 << Player::kMaxDelaySeconds;
        QTest::newRow("delay below none") << "delay" << -1 << 0;
    }
    void settingsAreHeldAndShown()
    {
        QFETCH(QString, setting);
        QFETCH(int, given);
        QFETCH(int, held);
        if (setting == "volume") {
            control().setVolume(given);
            QCOMPARE(control().playerState().volume, held);
            QCOMPARE(m_player->volume(), held);
            QCOMPARE(m_view->volumeShown, held);
        } else {
            control().setDelay(given);
            QCOMPARE(control().playerState().delay, held);
            QCOMPARE(m_player->delay(), held);
            QCOMPARE(m_view->delayShown, held);
        }
        // A setting that ends where it began tells nothing. Volume begins at 100, so 130, held as
        // 100, gives no notice, while -5, held as 0, gives one. Delay begins at 0, so -1 gives
        // none and 99 gives one.
        QCOMPARE(m_told, held == (setting == "volume" ? 100 : 0) ? 0 : 1);
    }

    void randomIsSetOnceAndShownFirst()
    {
        control().setRandom(true);
        QVERIFY(m_player->randomPlay);
        QVERIFY(control().playerState().random);
        QCOMPARE(m_view->randomShown, QList<bool>{true});
        control().setRandom(true); // already on: no click
        QCOMPARE(m_view->randomShown, QList<bool>{true});
        QVERIFY(m_player->randomPlay);
        control().setRandom(false);
        QVERIFY(!m_player->randomPlay);
        QCOMPARE(m_view->randomShown, (QList<bool>{true, false}));
        // Three calls but two changes: the repeated true is neither shown nor told.
        QCOMPARE(m_told, 2);
    }

    void whatOnlyTheWindowDoesIsAskedOfIt()
    {
        m_view->setRows({"t0"}, shortSongs(1));
        m_view->selection = 0;
        QVERIFY(control().takesCommands());
        m_view->takingCommands = false;
        QVERIFY(!control().takesCommands());
        control().raiseWindow();
        QCOMPARE(m_view->raised, 1);
        QCOMPARE(control().owner(), &m_view->ownerObject);
    }

    void seekToLandsWhereTheTimeIs_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<qint64>("us");
        QTest::addColumn<double>("seconds"); // where the song then stands
        QTest::newRow("one rate") << "cbr44s.mp3" << qint64(2'000'000) << 2.0;
        QTest::newRow("before the start") << "cbr44s.mp3" << qint64(-5) << 0.0;
        QTest::newRow("first part of two rates") << "rate_change_mid.mp3" << qint64(3'000'000) << 3.0;
        // 7 s at 44.1 kHz, then 48 kHz: counted at the first part's rate, 10.5 s would land at 10.2 s.
        QTest::newRow("later part at its own rate") << "rate_change_mid.mp3" << qint64(10'500'000) << 10.5;
        QTest::newRow("the last part's end") << "rate_change_mid.mp3" << qint64(13'900'000) << 13.9;
    }
    void seekToLandsWhereTheTimeIs()
    {
        QFETCH(QString, song);
        QFETCH(qint64, us);
        QFETCH(double, seconds);
        pausedSong(song);
        const quint64 seeks = control().playerState().seeks;
        // Filling the rows, playing and pausing have already given their notices, so the seek
        // alone must add exactly one.
        const int told = m_told;
        // Set by hand so that the check further down shows that seekTo clears it.
        seeking = true;
        control().seekTo(us);
        QCOMPARE(m_view->barLeftAt.size(), 1);
        const std::uint64_t at = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
        // The song moves where the bar was left: to the stereo frame that holds that byte.
        QCOMPARE(at, m_view->barLeftAt.first() / 4 * 4);
        // The conversion has to follow the rate of each part. For 10.5 s, 7 s at 44.1 kHz is
        // 1,234,800 bytes and 3.5 s at 48 kHz is 672,000, so the byte is 1,906,800. At the first
        // rate throughout it would be 1,852,200, which is about 10.2 s.
        const double landed = BASS_ChannelBytes2Seconds(songStream, at);
        // Rounding down to a whole frame loses less than 1/44100 s, about 0.02 ms, so 1 ms leaves
        // room for that but not for a wrong rate.
        QVERIFY2(qAbs(landed - seconds) < 0.001, qPrintable(QString::number(landed, 'f', 4)));
        QVERIFY(!seeking);
        QCOMPARE(control().playerState().seeks, seeks + 1);
        QCOMPARE(m_told, told + 1);
        // Both readings agree because the song is paused; the time is rounded to the nearest
        // microsecond, not cut.
        QCOMPARE(control().positionUs(), qint64(std::llround(landed * 1e6)));
    }

    void seekPastTheEndLeavesTheBarAtTheEnd()
    {
        pausedSong(QStringLiteral("rate_change_mid.mp3"));
        control().seekTo(500'000'000);
        // 500 s is far beyond the song, so the bar is given the stream's length in bytes and not
        // the place asked for.
        QCOMPARE(m_view->barLeftAt, QList<std::uint64_t>{BASS_ChannelGetLength(songStream, BASS_POS_BYTE)});
    }

    void seekWithoutASongDoesNothing()
    {
        // No row was played, and cleanup left songStream at 0, so there is nothing to seek in: the
        // bar, the seek count and the notices all stay untouched.
        control().seekTo(1'000'000);
        QVERIFY(m_view->barLeftAt.isEmpty());
        QCOMPARE(control().playerState().seeks, quint64(0));
        QCOMPARE(m_told, 0);
    }

    void openFilesAppendsEachAsADropAndPlaysTheFirst()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray song = QFile::encodeName(fixture(QStringLiteral("short2.mp3")));
        const QByteArray folder = QFile::encodeName(dir.path());
        // b.mp3 is copied before a.mp3, so the order a, b expected below cannot come from the
        // order in which the files were made.
        QVERIFY(QFile::copy(fixture(QStringLiteral("short1.mp3")), dir.filePath(QStringLiteral("b.mp3"))));
        QVERIFY(QFile::copy(fixture(QStringLiteral("short3.mp3")), dir.filePath(QStringLiteral("a.mp3"))));
        m_view->setRows({"t0"}, shortSongs(1));

        // The missing file comes first to show that its error does not keep the others from being
        // added. The result is true because some were.
        QVERIFY(control().openFiles({folder + "/missing.mp3", song, folder}, true));
        QCOMPARE(m_view->errors, QStringList{"File not found"});
        QCOMPARE(m_player->playlist().texts(), (QStringList{"t0", "short2.mp3", "a.mp3", "b.mp3"}));
        // Row 0 was there before, so row 1 is the first one added: the song after the missing
        // file, which is selected and played.
        QCOMPARE(m_view->selection, 1);
        QCOMPARE(control().playerState().title, QStringLiteral("short2.mp3"));
        QVERIFY(!stoppedByUser);

        // With nothing to add the result is false, one more error is recorded and the four rows
        // stay as they were.
        QVERIFY(!control().openFiles({folder + "/missing.mp3"}, true));
        QCOMPARE(m_view->errors.size(), 2);
        QCOMPARE(m_player->playlist().count(), 4);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestControl)
#include "tst_control.moc"
