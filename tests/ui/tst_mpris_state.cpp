// The desktop's media controls over a private session bus: each property's value and the
// signals that announce changes (PropertiesChanged, Seeked).

#include "DevicePeak.h"
#include "FileBytes.h"
#include "MprisDesktop.h"
#include "ScrollBar.h"
#include "audio_testing.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

using namespace mpris;

// Records the signals the player sends on the bus.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // One map per signal, in arrival order. A single signal may carry several properties, so the
    // tests read this through announced() rather than by index.
    QList<QVariantMap> changes; // PropertiesChanged of the Player interface
    QList<qlonglong> seeks;

    // Every value announced for `name`, in order.
    QVariantList announced(const QString &name) const
    {
        // A signal without the name adds nothing, while a repeat of the same value adds another
        // entry. Comparing the whole list therefore also catches a change announced twice.
        QVariantList out;
        for (const QVariantMap &c : changes)
            if (c.contains(name))
                out.append(c.value(name));
        return out;
    }

public slots:
    void propertiesChanged(const QString &iface, const QVariantMap &changed, const QStringList &)
    {
        // The signal belongs to the shared Properties interface, so its first argument has to tell
        // which interface changed. The third argument, the names sent without a value, is not
        // recorded.
        if (iface == kPlayer)
            changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

// The tests act on the player from both ends: on Form1's widgets directly, and over the bus
// through m_d. What the player reports by itself ends up in m_log. init() gives each test a new
// window and an empty log, so counts start at zero.
class TestMprisState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // start() answers with a description of what went wrong, empty on success. A failure here
        // makes Qt Test skip the test functions, since none can work without the bus.
        const QString problem = m_bus.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void init();
    void cleanup();

    void metadataNamesTheLoadedSong();
    void urlIsTheFilesOwnBytes_data();
    void urlIsTheFilesOwnBytes();
    void emptyPlaylistHasNothingToGoToOrPlay();
    void volumeIsTheBar_data();
    void volumeIsTheBar();
    void shuffleIsTheRandomBox();
    void seekAndSetPositionMoveTheSong();
    void setPositionKeepsEachPartsRate_data();
    void setPositionKeepsEachPartsRate();
    void staleOrOutOfRangePositionIsIgnored();
    void barReleaseIsAnnouncedAsSeeked();
    void changesAreAnnouncedFromTimersAndHandlers();

private:
    // Declared first so that it is destroyed last, after the window and the log that use it.
    PrivateBus m_bus;
    QScopedPointer<Desktop> m_d;
    QScopedPointer<SignalLog> m_log;
};

void TestMprisState::init()
{
    // reset() takes the new object before it deletes the old one, so cleanup() has to have emptied
    // the pointer, or two windows would overlap.
    m_d.reset(new Desktop);
    QVERIFY(m_d->player);
    m_log.reset(new SignalLog);
    // Subscribed before a test touches anything, so the first change is caught too. QtDBus finds
    // the slot by this string, whose types have to match the signal's arguments. Delivery goes
    // through the event loop, which is why the tests wait for log entries with QTRY_COMPARE.
    QVERIFY(desktop().connect(m_d->service(), Mpris::kObjectPath, kProperties, QStringLiteral("PropertiesChanged"),
                              m_log.data(), SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(desktop().connect(m_d->service(), Mpris::kObjectPath, kPlayer, QStringLiteral("Seeked"), m_log.data(),
                              SLOT(seeked(qlonglong))));
}

void TestMprisState::cleanup()
{
    // Deleting the receiver ends its subscriptions, so nothing sent while the window closes
    // reaches a log.
    m_log.reset();
    m_d.reset(); // the bus object goes with the window
}

void TestMprisState::metadataNamesTheLoadedSong()
{
    QVariantMap none = m_d->metadata();
    // A D-Bus object path cannot be empty, so "no song" needs a path of its own; this is the one
    // MPRIS defines for it.
    QCOMPARE(none.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    QVERIFY(!none.contains(QStringLiteral("xesam:title")));
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Position")).toLongLong(), 0);

    startRow(2);
    const QVariantMap song = m_d->metadata();
    QCOMPARE(song.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("gamma"));
    // The expected url is built from the fixture's path by QUrl, fully encoded, so this also fixes
    // the escaping for a plain name.
    QCOMPARE(song.value(QStringLiteral("xesam:url")).toString(),
             QUrl::fromLocalFile(Windows4::fixture(kFiles.at(2))).toString(QUrl::FullyEncoded));
    // Three minutes, to the microsecond the decoder's exact length gives.
    const qlonglong length = song.value(QStringLiteral("mpris:length")).toLongLong();
    // 180'000'000 microseconds are 180 seconds; the tolerance is 50 ms either way.
    QVERIFY2(qAbs(length - 180'000'000) < 50'000, qPrintable(QString::number(length)));
    const QString track = song.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(track.startsWith(QStringLiteral("/org/tumblewick/")));

    // Every start is a new track, the same row included; Stop keeps the song loaded.
    startRow(2);
    const QString again = m_d->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    // A new id for each start is what lets the player tell an outdated SetPosition from a current
    // one; staleOrOutOfRangePositionIsIgnored() relies on it.
    QVERIFY(again != track);
    Form1->btnStopClick();
    QCOMPARE(m_d->metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("gamma"));

    // A start that fails leaves no song loaded.
    Windows4::setPlaylist(Form1->player->playlist().texts(),
                          {QStringLiteral("/nonexistent/a.mp3"), QStringLiteral("/nonexistent/b.mp3"),
                           QStringLiteral("/nonexistent/c.mp3")});
    // The paths of all three rows are missing, so whichever row the player might try, none can
    // start.
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    QCOMPARE(m_d->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

void TestMprisState::urlIsTheFilesOwnBytes_data()
{
    QTest::addColumn<QByteArray>("name");    // the song's name in a folder of its own
    QTest::addColumn<bool>("relative");      // its row names it relative to the working folder
    QTest::addColumn<QByteArray>("encoded"); // how the url ends

    // The single byte E9 has to come out as %E9. Had the name gone through text and back as UTF-8,
    // it would read %C3%A9, which names a different file.
    QTest::newRow("Latin-1") << QByteArray("caf\xE9.mp3") << false << QByteArray("/caf%E9.mp3");
    // The second byte of each pair is an ASCII letter (65 is e, 58 is X, 67 is g) and stays as it
    // is; only the 83 bytes are escaped.
    QTest::newRow("Shift-JIS") << QByteArray("\x83\x65\x83\x58\x83\x67.mp3") << false << QByteArray("/%83e%83X%83g.mp3");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.mp3") << false << QByteArray("/caf%C3%A9.mp3");
    // Unescaped, # would start a fragment and ? a query, cutting the path short, and %?. would be
    // a broken escape.
    QTest::newRow("reserved characters") << QByteArray("a b#1%?.mp3") << false << QByteArray("/a%20b%231%25%3F.mp3");
    QTest::newRow("relative, Latin-1") << QByteArray("caf\xE9.mp3") << true << QByteArray("/caf%E9.mp3");
}

void TestMprisState::urlIsTheFilesOwnBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, relative);
    QFETCH(QByteArray, encoded);

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // Guards run in reverse order of declaration: the working folder is put back first, then the
    // tree is removed, and dir, whose path this needs, goes last.
    const auto removed = qScopeGuard([&] { removeTree(dir.path()); });
    // std::filesystem takes the path as raw bytes on this platform. QFile would need the name as a
    // QString, which cannot be relied on to carry bytes that are not UTF-8.
    QVERIFY(std::filesystem::copy_file(QFile::encodeName(Windows4::fixture(kFiles.at(0))).toStdString(),
                                       (folder + '/' + name).toStdString()));
    const QString workingFolder = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
    QVERIFY(QDir::setCurrent(dir.path()));

    // The relative form works only because the working folder was just changed. The new row
    // follows the three the window starts with, hence index 3 below.
    Form1->appendSongFiles({relative ? name : folder + '/' + name});
    startRow(3);
    const QString url = m_d->metadata().value(QStringLiteral("xesam:url")).toString();
    // The folder is part of the expected url for the relative row as well, so the player has to
    // make such a name absolute. Slashes are kept out of the encoding.
    QCOMPARE(url, QString::fromLatin1("file://" + folder.toPercentEncoding("/") + encoded));
    // The url names the file itself: its bytes, decoded, open it.
    QVERIFY(url.startsWith(QLatin1String("file:///")));
    QVERIFY(std::filesystem::exists(QByteArray::fromPercentEncoding(url.mid(7).toLatin1()).toStdString()));
}

void TestMprisState::emptyPlaylistHasNothingToGoToOrPlay()
{
    const QStringList names{QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"), QStringLiteral("CanPlay")};
    auto can = [this, &names] {
        QVariantList values;
        for (const QString &name : names)
            values.append(m_d->property(kPlayer, name));
        return values;
    };
    // Nothing has been started yet: rows in the list are enough for all three.
    QCOMPARE(can(), (QVariantList{true, true, true}));

    Form1->Button1Click();
    QCOMPARE(can(), (QVariantList{false, false, false}));
    // The list has to match exactly, so each property may announce the emptying only once.
    for (const QString &name : names)
        QTRY_COMPARE(m_log->announced(name), QVariantList{false});

    Form1->appendSongs({Windows4::fixture(kFiles.at(0))});
    QCOMPARE(can(), (QVariantList{true, true, true}));
    for (const QString &name : names)
        QTRY_COMPARE(m_log->announced(name), (QVariantList{false, true}));

    // A song still loaded can be played on, paused and resumed, with no row to go to.
    startRow(0);
    // With the list emptied under a playing song, CanGoNext and CanGoPrevious drop but CanPlay
    // holds.
    Form1->Button1Click();
    QCOMPARE(can(), (QVariantList{false, false, true}));
    Form1->btnStopClick();
    // The last false comes from Stop and not from emptying the list, as CanPlay still read true
    // just before.
    QTRY_COMPARE(m_log->announced(QStringLiteral("CanPlay")), (QVariantList{false, true, false}));
}

void TestMprisState::volumeIsTheBar_data()
{
    QTest::addColumn<double>("set");
    QTest::addColumn<int>("bar");
    QTest::newRow("quarter") << 0.25 << 25;
    // The bar holds whole percents: 0.333 becomes 33 and reads back as 0.33, not as the value that
    // was set.
    QTest::newRow("rounded") << 0.333 << 33;
    QTest::newRow("silence") << 0.0 << 0;
    // Values outside 0 to 1 are brought to the nearest end: 1.7 gives 100, and -0.5 gives 0.
    QTest::newRow("above full") << 1.7 << 100;
    QTest::newRow("negative") << -0.5 << 0;
}

void TestMprisState::volumeIsTheBar()
{
    QFETCH(double, set);
    QFETCH(int, bar);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
    // Moved from the window's side first, so both directions are covered: bar to bus here, bus to
    // bar below.
    Form1->sbcVolume->setValue(60);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.6);

    m_d->setProperty(kPlayer, QStringLiteral("Volume"), set);
    QCOMPARE(Form1->sbcVolume->value(), bar);
    QCOMPARE(Form1->vol->text(), QString::number(bar)); // the bar's own handler ran
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Volume")).toDouble(), bar / 100.0);
    // Exactly two announcements: the bar's own move, then the set value as the bar rounded it,
    // such as 0.33 for 0.333.
    QTRY_COMPARE(m_log->announced(QStringLiteral("Volume")), (QVariantList{0.6, bar / 100.0}));
    if (bar == 0)
        QCOMPARE(peakAtDevice(QStringLiteral("cbr44s.mp3")), 0); // the sound follows the bar
    else
        QVERIFY(peakAtDevice(QStringLiteral("cbr44s.mp3")) > 0);
    // The level belongs to the audio device rather than to the window, so cleanup() would not
    // bring it back to full after the silent rows.
    BASS_SetVolume(1.0f);
}

void TestMprisState::shuffleIsTheRandomBox()
{
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Shuffle")), QVariant(false));
    QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
    QVERIFY(Form1->randomPlay);
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Shuffle")), QVariant(true));
    QTRY_COMPARE(m_log->announced(QStringLiteral("Shuffle")), QVariantList{true});

    m_d->setProperty(kPlayer, QStringLiteral("Shuffle"), false);
    QVERIFY(!Form1->CheckBox1->isChecked());
    QVERIFY(!Form1->randomPlay); // through the box's handler
    // Setting the value it already has must not toggle the box. It must not be announced either:
    // the final list holds a single false for the two sets.
    m_d->setProperty(kPlayer, QStringLiteral("Shuffle"), false);
    QVERIFY(!Form1->randomPlay);
    m_d->setProperty(kPlayer, QStringLiteral("Shuffle"), true);
    QVERIFY(Form1->CheckBox1->isChecked());
    QVERIFY(Form1->randomPlay);
    QTRY_COMPARE(m_log->announced(QStringLiteral("Shuffle")), (QVariantList{true, false, true}));
}

void TestMprisState::seekAndSetPositionMoveTheSong()
{
    startRow(2);
    Form1->btnPauseClick(); // the position stands still while it is read
    const QDBusObjectPath track =
        m_d->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();

    // SetPosition is absolute: 60'000'000 microseconds are 60 s, which the bar shows as 60 *
    // 176'400 = 10'584'000.
    m_d->call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(60'000'000)});
    qlonglong at = m_d->property(kPlayer, QStringLiteral("Position")).toLongLong();
    QVERIFY2(qAbs(at - 60'000'000) < 1'000, qPrintable(QString::number(at)));
    // As the bar's release: the bar stands there, the seek is over, and the next tick keeps it.
    QCOMPARE(Form1->scbTrackBar->value(), 60 * 176'400);
    QVERIFY(!seeking);
    QTRY_COMPARE(m_log->seeks.size(), 1);
    QVERIFY(qAbs(m_log->seeks.last() - 60'000'000) < 1'000);

    // Seek is relative to the current place: 60 s less 15 s leaves 45 s.
    m_d->call(kPlayer, QStringLiteral("Seek"), {qlonglong(-15'000'000)});
    at = m_d->property(kPlayer, QStringLiteral("Position")).toLongLong();
    QVERIFY2(qAbs(at - 45'000'000) < 1'000, qPrintable(QString::number(at)));
    QTRY_COMPARE(m_log->seeks.size(), 2);

    // 45 s less 100 s falls before the start, so the position stops at 0.
    m_d->call(kPlayer, QStringLiteral("Seek"), {qlonglong(-100'000'000)});
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Position")).toLongLong(), 0);

    // Past the end the bar stops at its last place, as a drag to its end does.
    m_d->call(kPlayer, QStringLiteral("Seek"), {qlonglong(500'000'000)});
    QCOMPARE(Form1->scbTrackBar->value(), Form1->scbTrackBar->maximum());
    // One signal for each of the four calls, including the two that were cut short at an end of
    // the song.
    QTRY_COMPARE(m_log->seeks.size(), 4);
    // Reaching the end by a seek neither resumes a paused song nor ends it.
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PAUSED);
}

void TestMprisState::setPositionKeepsEachPartsRate_data()
{
    QTest::addColumn<qlonglong>("position");
    QTest::newRow("first part, 44.1 kHz") << qlonglong(3'000'000);
    // The sample rate changes within the file, so time and bytes do not keep one ratio throughout.
    // This position lies past the change, where the first part's rate alone would give the wrong
    // place.
    QTest::newRow("later part, 48 kHz") << qlonglong(10'500'000);
}

void TestMprisState::setPositionKeepsEachPartsRate()
{
    QFETCH(qlonglong, position);
    Windows4::setPlaylist({QStringLiteral("parts")}, {Windows4::fixture(QStringLiteral("rate_change_mid.mp3"))});
    startRow(0);
    Form1->btnPauseClick();
    const QDBusObjectPath track = m_d->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();

    m_d->call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(track), position});
    const qlonglong at = m_d->property(kPlayer, QStringLiteral("Position")).toLongLong();
    QVERIFY2(qAbs(at - position) < 1'000, qPrintable(QString::number(at)));
    // The bar stands where the song went, as after a release there.
    const std::uint64_t bytes = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    // The bar may stand inside a 4-byte frame while the channel reports whole frames, so its value
    // is rounded down first: 1'000'003 would become 1'000'000.
    QCOMPARE(std::uint64_t(Form1->scbTrackBar->value()) / 4 * 4, bytes);
    QTRY_COMPARE(m_log->seeks.size(), 1);
}

void TestMprisState::staleOrOutOfRangePositionIsIgnored()
{
    // Paused, the position stands still: any seek would show.
    startRow(2);
    Form1->btnPauseClick();
    const QDBusObjectPath first = m_d->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    qlonglong before = m_d->property(kPlayer, QStringLiteral("Position")).toLongLong();
    QVERIFY(before < 1'000'000);
    // 181 s lies past the three-minute song. SetPosition drops such a request, where Seek would
    // stop at the end.
    m_d->call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(first), qlonglong(181'000'000)});
    m_d->call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(first), qlonglong(-1)});
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Position")).toLongLong(), before);

    startRow(2); // the same row, a new start: the old id is stale
    Form1->btnPauseClick();
    before = m_d->property(kPlayer, QStringLiteral("Position")).toLongLong();
    // 30 s lies well within the song, so only the outdated id can be the reason for ignoring it.
    m_d->call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(first), qlonglong(30'000'000)});
    QCOMPARE(m_d->property(kPlayer, QStringLiteral("Position")).toLongLong(), before);
    // A count of zero is true from the start and cannot be waited for, so the event loop gets time
    // to deliver a stray signal before the check.
    QTest::qWait(50);
    QCOMPARE(m_log->seeks.size(), 0);
}

void TestMprisState::barReleaseIsAnnouncedAsSeeked()
{
    startRow(2);
    Form1->btnPauseClick();
    ScrollBar *bar = Form1->scbTrackBar;
    bar->setFocus();
    // The key goes down and up as two events, because a seek by the bar is finished by the
    // release. End moves the bar to its maximum.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    QCOMPARE(bar->value(), bar->maximum());
    QTRY_COMPARE(m_log->seeks.size(), 1);
    // The song lasts 180 s, so anything above 179 s counts as its end; the bar's last place need
    // not be the exact length.
    QVERIFY2(m_log->seeks.first() > 179'000'000, qPrintable(QString::number(m_log->seeks.first())));
}

void TestMprisState::changesAreAnnouncedFromTimersAndHandlers()
{
    // Alpha alone, three seconds; a delay keeps the stopped state long enough to be seen.
    Form1->player->playlist().removeAt(2);
    // Row 2 was removed before row 1, since removing the lower one first would shift the other to
    // index 1.
    Form1->player->playlist().removeAt(1);
    Form1->sbdelay->setValue(4);

    Form1->lbPlaylist->setItemIndex(0);
    QTest::mouseClick(Form1->btnPlay, Qt::LeftButton);
    QTRY_COMPARE(m_log->announced(QStringLiteral("PlaybackStatus")), QVariantList{"Playing"});
    QCOMPARE(m_log->announced(QStringLiteral("Metadata")).size(), 1);
    // QtDBus delivers a map nested inside a variant still packed, so toMap() is needed to read its
    // entries.
    QCOMPARE(toMap(m_log->announced(QStringLiteral("Metadata")).first()).value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("alpha"));

    QTest::mouseClick(Form1->btnPause, Qt::LeftButton);
    QTRY_COMPARE(m_log->announced(QStringLiteral("PlaybackStatus")), (QVariantList{"Playing", "Paused"}));
    QTest::mouseClick(Form1->btnPlay, Qt::LeftButton); // resumes
    QTRY_COMPARE(m_log->announced(QStringLiteral("PlaybackStatus")), (QVariantList{"Playing", "Paused", "Playing"}));
    // Pausing and resuming keep the same track, so Metadata is not announced again.
    QCOMPARE(m_log->announced(QStringLiteral("Metadata")).size(), 1);

    // The song ends by itself: a tick of the window's timers tells; after the delay the advance
    // starts it again as a new track.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->announced(QStringLiteral("PlaybackStatus")).size(), 4, 6000);
    QCOMPARE(m_log->announced(QStringLiteral("PlaybackStatus")).last(), QVariant("Stopped"));
    // The song stays loaded when it ends, so the stop alone brings no new Metadata.
    QCOMPARE(m_log->announced(QStringLiteral("Metadata")).size(), 1);
    // The title is the same as before; the second announcement comes from the new track id of the
    // restart.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->announced(QStringLiteral("Metadata")).size(), 2, 8000);
    QCOMPARE(m_log->announced(QStringLiteral("PlaybackStatus")).last(), QVariant("Playing"));

    // A volume scroll by the user.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // One step left takes the bar from 100 to 99, announced as 0.99.
    QApplication::sendEvent(Form1->sbcVolume, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(Form1->sbcVolume, &release);
    QTRY_COMPARE(m_log->announced(QStringLiteral("Volume")), QVariantList{0.99});
    // MPRIS clients ask for Position when they need it and learn of jumps from Seeked, so it has
    // no place in PropertiesChanged, even after a whole song has played.
    QVERIFY(m_log->announced(QStringLiteral("Position")).isEmpty());
}

QTEST_MAIN(TestMprisState)
#include "tst_mpris_state.moc"
