// The player with no window: the playlist's rows, the advance and its order, the queue, the
// transport, and the wait between songs at a pace the test sets.

#include "RecordingView.h"
#include "player_testing.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Drives a Player through a recording view on real BASS streams and checks what it leaves in the
// playlist, the queue, the view and the globals songStream, currentSong, stoppedByUser and
// seeking. User actions go through the view's command and advance steps through tick, so no timer
// of a window is involved and a test decides when a step happens. Rows must be set before endedAt,
// which plays one of them and then stops it. Player, view and stream are made anew around each
// test, because the globals outlive them.
class TestPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<Player> m_player;
    std::unique_ptr<RecordingView> m_view;

    // The song in row has just ended by itself: stopped, with the advance on.
    void endedAt(int row)
    {
        // playSelected goes by the selection, so the row is selected first. The stream is then
        // stopped directly at BASS and not through Player::stop, which leaves stoppedByUser as the
        // start set it: that is what makes this an end of the song and not a Stop by the user.
        m_view->selection = row;
        m_view->command([this] { m_player->playSelected(); });
        QVERIFY(songStream != 0);
        BASS_ChannelStop(songStream);
    }
    // Goes through the view so that a step that fails leaves its text in m_view->errors, where the
    // tests read it.
    void tick() { m_view->runStep([this] { m_player->tick(); }); }

private slots:
    void initTestCase() { QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr)); }
    void cleanupTestCase() { BASS_Free(); }
    void init()
    {
        // The pace is set outside the Player, so it is put back here; otherwise the 20 ms of
        // waitRunsAtTheSetPace would carry over into the tests after it.
        twSetAdvanceSecondMs(1000);
        m_player = std::make_unique<Player>();
        // The view takes a reference to the player, so the player has to exist first.
        m_view = std::make_unique<RecordingView>(*m_player);
    }
    void cleanup()
    {
        m_player.reset();
        m_view.reset();
        // The handle is a global and does not go with the Player. It is freed here and zeroed, so
        // the next test cannot take a dead handle for a song.
        BASS_StreamFree(songStream);
        songStream = 0;
    }

    void aNewPlayerStartsAfresh()
    {
        // init() has already built one Player, so the globals are dirtied first; only then do the
        // checks below show that the constructor itself resets them.
        currentSong = 7;
        stoppedByUser = false;
        seeking = true;
        songStream = 99;
        Player fresh;
        QCOMPARE(currentSong, 0);
        QVERIFY(stoppedByUser);
        QVERIFY(!seeking);
        QCOMPARE(songStream, AudioHandle(0));
        QVERIFY(!fresh.randomPlay);
        QVERIFY(!fresh.queueActive());
    }

    void rowsKeepTitleAndPathTogether()
    {
        PlaylistModel &rows = m_player->playlist();
        rows.appendRows({"a", "b", "c"}, {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        // This row brings a folder for its relative path. It sits at row 3, and once row 1 is
        // removed it must be found at row 2: titles, paths and folders have to shift together.
        rows.appendRows({"d"}, {"d.mp3"}, {EntryCodec{}}, QByteArray("/lists"));
        rows.append(QStringLiteral("title alone"));
        QCOMPARE(rows.paths().count(), 5);
        // A title appended alone still takes a place in the path list, with an empty path;
        // otherwise each later path would belong to the wrong title.
        QCOMPARE(rows.paths().at(4), QString());
        QCOMPARE(rows.paths().folderOf(3), QByteArray("/lists"));
        rows.removeAt(1);
        QCOMPARE(rows.texts(), (QStringList{"a", "c", "d", "title alone"}));
        QCOMPARE(rows.paths().texts(), (QStringList{"/m/a.mp3", "/m/c.mp3", "d.mp3", ""}));
        QCOMPARE(rows.paths().folderOf(2), QByteArray("/lists"));
        rows.removeAt(9); // no such row: nothing changes
        QCOMPARE(rows.count(), 4);
        QCOMPARE(rows.fileToOpen(0), QByteArray("/m/a.mp3"));
        // Four rows are left, so 0 to 3 are valid and 4 is the first row past the end. Opening
        // throws there, while removeAt lets such a row pass.
        QVERIFY_THROWS_EXCEPTION(ListIndexError, rows.fileToOpen(4));
        rows.clear();
        QCOMPARE(rows.count(), 0);
        QCOMPARE(rows.paths().count(), 0);
    }

    // The match is on the whole title with case ignored. "ALPHA" fits rows 0 and 2 of the list,
    // and the lower one wins; -1 stands for no match.
    void findTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::newRow("exact") << "Beta" << 1;
        QTest::newRow("case ignored, first from the top") << "ALPHA" << 0;
        QTest::newRow("part of a title is not a match") << "alp" << -1;
        QTest::newRow("none") << "omega" << -1;
    }
    void findTitle()
    {
        QFETCH(QString, text);
        m_view->setRows({"Alpha", "Beta", "alpha"}, {});
        QTEST(m_player->playlist().findTitle(text), "row");
    }

    void queueIsActiveExactlyWhileItHoldsATitle()
    {
        PlayQueue &queue = m_player->queue();
        QSignalSpy removed(&queue, &TextList::rowsRemoved);
        queue.append(QStringLiteral("A"));
        queue.append(QStringLiteral("B"));
        QVERIFY(m_player->queueActive());
        QCOMPARE(queue.takeFirst(), QStringLiteral("A"));
        QVERIFY(m_player->queueActive());
        QCOMPARE(queue.takeFirst(), QStringLiteral("B"));
        QVERIFY(!m_player->queueActive());
        QCOMPARE(removed.count(), 2);
        // Taking from an empty queue throws, so a caller has to ask queueActive() first.
        QVERIFY_THROWS_EXCEPTION(ListIndexError, queue.takeFirst());
    }

    // The order of choice is queue, then random, then the row after the current one, wrapping at
    // the end. Only the move in order takes the selection along.
    void advanceChoosesTheNextRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("ended");
        QTest::addColumn<bool>("random");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QStringList>("queueAfter");
        // clang-format off
        QTest::newRow("in order") << 5 << 2 << false << QStringList{} << 3 << 3 << QStringList{};
        QTest::newRow("wraps after the last row") << 5 << 4 << false << QStringList{} << 0 << 0 << QStringList{};
        QTest::newRow("one row starts again") << 1 << 0 << false << QStringList{} << 0 << 0 << QStringList{};
        // With a single row the draw can only give 0, so the random case has a fixed result too.
        QTest::newRow("random, one row") << 1 << 0 << true << QStringList{} << 0 << 0 << QStringList{};
        // "t4" is taken off the queue and found at row 4, which becomes current; the selection
        // stays at 1 and "t2" waits for the next end.
        QTest::newRow("the queue first, selection stays") << 5 << 1 << false << QStringList{"t4", "t2"} << 4 << 1 << QStringList{"t2"};
        QTest::newRow("the queue before random") << 5 << 1 << true << QStringList{"t3"} << 3 << 1 << QStringList{};
        QTest::newRow("a queued title in another case") << 5 << 0 << false << QStringList{"T2"} << 2 << 0 << QStringList{};
        // clang-format on
    }
    void advanceChoosesTheNextRow()
    {
        QFETCH(int, rows);
        QFETCH(int, ended);
        QFETCH(QStringList, queued);
        QFETCH(int, current);
        QStringList titles;
        for (int i = 0; i < rows; ++i)
            titles.append(QStringLiteral("t%1").arg(i));
        m_view->setRows(titles, shortSongs(rows));
        endedAt(ended);
        QFETCH(bool, random);
        m_player->randomPlay = random;
        m_player->queue().append(queued);
        // With one row currentSong is 0 before and after, so only a changed handle shows that the
        // song was started again.
        const AudioHandle before = songStream;

        tick();

        QVERIFY(m_view->errors.isEmpty());
        QCOMPARE(currentSong, current);
        QTEST(m_view->selection, "selection");
        QTEST(m_player->queue().texts(), "queueAfter");
        QCOMPARE(m_player->queueActive(), !m_player->queue().texts().isEmpty());
        QVERIFY(songStream != before);
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
        QCOMPARE(m_view->title, titles.at(current));
        QCOMPARE(m_view->totalTime, QStringLiteral("0:01"));
    }

    void randomDrawsEveryRow()
    {
        m_view->setRows({"t0", "t1", "t2"}, shortSongs(3));
        endedAt(0);
        m_player->randomPlay = true;
        // With 60 draws, missing a row by chance has odds below 1 in 10^10.
        QList<int> drawn(3, 0);
        // For even draws a given row is missed 60 times with odds of (2/3)^60, about 2.7 in 10^11;
        // three rows make about 8 in 10^11.
        for (int i = 0; i < 60; ++i) {
            // tick() does nothing while a song plays, so each draw needs the former song stopped
            // first.
            BASS_ChannelStop(songStream);
            tick();
            // This check also guards the index into drawn on the next line.
            QVERIFY(currentSong >= 0 && currentSong < 3);
            ++drawn[currentSong];
        }
        QVERIFY2(!drawn.contains(0), qPrintable(QStringLiteral("%1 %2 %3").arg(drawn[0]).arg(drawn[1]).arg(drawn[2])));
        QCOMPARE(m_view->selection, 0); // a draw leaves the selection alone
    }

    void queuedTitleGoneFailsOnceThenGoesOn()
    {
        m_view->setRows({"t0", "t1", "t2"}, shortSongs(3));
        endedAt(1);
        m_player->queue().append(QStringLiteral("removed song"));
        tick();
        // The title is not found, so the row is -1, and that row is what the error names. The
        // title has left the queue all the same, so it cannot fail a second time.
        QCOMPARE(m_view->errors, QStringList{"List index out of bounds (-1)"});
        QCOMPARE(currentSong, -1);
        QVERIFY(!m_player->queueActive());
        tick();
        QCOMPARE(m_view->errors.size(), 1);
        // The move in order counts on from the failed row: -1 + 1 = 0.
        QCOMPARE(currentSong, 0);
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    }

    void noAdvance_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("after start-up") << "start";
        QTest::newRow("after Stop") << "stop";
        QTest::newRow("while paused") << "pause";
        QTest::newRow("while playing") << "play";
        QTest::newRow("while a box is open") << "box";
    }
    void noAdvance()
    {
        QFETCH(QString, state);
        m_view->setRows({"t0", "t1"}, shortSongs(2));
        // "play" has no branch of its own below: the song just started is left running.
        if (state == "start") {
            QVERIFY(stoppedByUser);
        } else {
            m_view->selection = 0;
            m_view->command([this] { m_player->playSelected(); });
            if (state == "stop")
                m_view->command([this] { m_player->stop(); });
            if (state == "pause")
                m_view->command([this] { m_player->pause(); });
            // The song has ended with the advance on, so the open box is the only thing left that
            // holds the advance back.
            if (state == "box") {
                BASS_ChannelStop(songStream);
                m_view->boxIsOpen = true;
            }
        }
        const AudioHandle before = songStream;
        // Several ticks, because a single one would not show that the state holds.
        for (int i = 0; i < 3; ++i)
            tick();
        QCOMPARE(songStream, before);
        QCOMPARE(currentSong, 0);
        QVERIFY(m_view->errors.isEmpty());
    }

    void unplayableRowsAreTriedOnceEach()
    {
        m_view->setRows({"t0", "t1", "t2"}, {"/nonexistent/0", "/nonexistent/1", "/nonexistent/2"});
        m_view->selection = 0;
        m_view->command([this] { m_player->playSelected(); });
        QCOMPARE(m_view->messages.size(), 1);
        // The start gave one message and the first three ticks give three more. The other three
        // ticks must stay silent, or a list of dead files would bring up messages without end.
        for (int i = 0; i < 6; ++i)
            tick();
        // Rows 1, 2, then 0 again: each has failed once since the user's start, and then it rests.
        QCOMPARE(m_view->messages, QStringList(4, QStringLiteral("Eroare la deschiderea fisierului")));
        // A command of the user lets it try again.
        m_view->command([this] { m_player->next(); });
        // next() fails on a row itself, which is message 5; the tick then tries one more row,
        // message 6.
        tick();
        QCOMPARE(m_view->messages.size(), 6);
    }

    void changedRowsLetTheAdvanceTryAgain()
    {
        m_view->setRows({"t0", "t1"}, {"/nonexistent/0", "/nonexistent/1"});
        m_view->selection = 0;
        m_view->command([this] { m_player->playSelected(); });
        // Two ticks are enough for the three messages; the other two show that the advance rests.
        for (int i = 0; i < 4; ++i)
            tick();
        QCOMPARE(m_view->messages.size(), 3); // row 0, row 1, row 0 again; then it rests
        // The change to the list is enough to wake the advance, without a command of the user. Row
        // 1 is then tried again although it failed before.
        m_player->playlist().appendRows({"t2"}, {fixture(QStringLiteral("short1.mp3"))});
        tick();
        QCOMPARE(m_view->messages.size(), 4); // row 1, the one after the current song
        tick();
        QCOMPARE(currentSong, 2);
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
        QCOMPARE(m_view->title, QStringLiteral("t2"));
    }

    // The step counts from the current song, but whether it wraps depends on the selection. With
    // song 1 playing and row 4 selected, Next goes to 0; with song 4 playing and row 2 selected it
    // does not wrap, asks for row 5 and fails.
    void transport_data()
    {
        QTest::addColumn<int>("playing");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("Next") << 1 << 1 << "next" << 2 << 2 << "";
        QTest::newRow("Previous") << 2 << 2 << "previous" << 1 << 1 << "";
        QTest::newRow("Next wraps") << 4 << 4 << "next" << 0 << 0 << "";
        QTest::newRow("Previous wraps") << 0 << 0 << "previous" << 4 << 4 << "";
        QTest::newRow("Next, last row selected") << 1 << 4 << "next" << 0 << 0 << "";
        QTest::newRow("Next counts from the current song") << 3 << 1 << "next" << 4 << 4 << "";
        QTest::newRow("Next past the end, another row selected") << 4 << 2 << "next" << 4 << 2 << "List index out of bounds (5)";
        QTest::newRow("Previous before row 0, another row selected") << 0 << 3 << "previous" << 0 << 3 << "List index out of bounds (-1)";
        // After this failure currentSong is -1, the row asked for, whereas a failed Next or
        // Previous leaves it as it was.
        QTest::newRow("Play with no row selected") << 2 << -1 << "play" << -1 << -1 << "List index out of bounds (-1)";
        // clang-format on
    }
    void transport()
    {
        QFETCH(int, playing);
        QFETCH(int, selected);
        QFETCH(QString, command);
        m_view->setRows({"t0", "t1", "t2", "t3", "t4"}, shortSongs(5));
        m_view->selection = playing;
        m_view->command([this] { m_player->playSelected(); });
        const AudioHandle before = songStream;
        // The selection is moved without a command, so the song goes on and the selected row can
        // differ from the current one.
        m_view->selection = selected;
        m_view->command([&] {
            if (command == "next")
                m_player->next();
            else if (command == "previous")
                m_player->previous();
            else
                m_player->play();
        });
        QTEST(currentSong, "current");
        QTEST(m_view->selection, "selection");
        QFETCH(QString, error);
        QCOMPARE(m_view->errors, error.isEmpty() ? QStringList() : QStringList{error});
        if (error.isEmpty()) {
            QVERIFY(songStream != before);
            QCOMPARE(m_view->title, QStringLiteral("t%1").arg(currentSong));
        } else {
            QCOMPARE(songStream, before); // the song plays on
            QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
        }
    }

    void pauseThenPlayResumes()
    {
        m_view->setRows({"t0", "t1"}, shortSongs(2));
        m_view->selection = 0;
        m_view->command([this] { m_player->next(); }); // started with the advance off
        // next() starts a song but does not turn the advance on; play() does, as the last check
        // shows.
        QVERIFY(stoppedByUser);
        const AudioHandle stream = songStream;
        m_view->command([this] { m_player->pause(); });
        QCOMPARE(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
        m_view->command([this] { m_player->play(); });
        // The same handle means that play() resumed the paused stream and did not open the song
        // again from its beginning.
        QCOMPARE(songStream, stream);
        QCOMPARE(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        QVERIFY(!stoppedByUser);
    }

    void openedSongIsAppendedAndPlays()
    {
        m_view->setRows({"t0"}, shortSongs(1));
        QSignalSpy started(m_player.get(), &Player::songStarted);
        m_view->command([this] { m_player->openSong(fixture(QStringLiteral("short2.mp3"))); });
        QCOMPARE(m_player->playlist().texts(), (QStringList{"t0", "short2.mp3"}));
        QCOMPARE(m_view->selection, 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toString(), QStringLiteral("short2.mp3"));
        QCOMPARE(currentSong, 0); // Open leaves the current song where it was
        QVERIFY(stoppedByUser);
    }

    void waitRunsAtTheSetPace()
    {
        twSetAdvanceSecondMs(20);
        m_view->setRows({"t0", "t1"}, shortSongs(2));
        // Ten seconds at 20 ms each make 200 ms, the lower bound checked below. The clock starts
        // before the tick, so it cannot show less than the wait itself took.
        m_player->setDelay(10);
        endedAt(0);
        QElapsedTimer clock;
        clock.start();
        tick();
        QVERIFY(m_player->waiting());
        QCOMPARE(m_view->waits, 1);
        tick(); // a tick meanwhile starts no second wait
        QCOMPARE(m_view->waits, 1);
        QCOMPARE(currentSong, 0);
        // QTRY_COMPARE keeps the event loop running while it polls, which lets the wait come to
        // its end.
        QTRY_COMPARE_WITH_TIMEOUT(currentSong, 1, 2000);
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_player->waiting());
        QCOMPARE(m_view->title, QStringLiteral("t1"));
    }

    void inputEndsTheWaitAtOnce()
    {
        m_view->setRows({"t0", "t1"}, shortSongs(2));
        // At the pace of init() this wait would last 10 s, and no event loop runs here, so the
        // next song can only come from endWaitForInput() itself, before it returns.
        m_player->setDelay(10);
        endedAt(0);
        tick();
        QVERIFY(m_player->waiting());
        m_player->endWaitForInput();
        QVERIFY(!m_player->waiting());
        QCOMPARE(currentSong, 1);
        QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
        m_player->endWaitForInput(); // nothing to end: nothing starts
        QCOMPARE(currentSong, 1);
    }
};

// Only a QCoreApplication is created, so nothing used by these tests may need a window. The moc
// include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
