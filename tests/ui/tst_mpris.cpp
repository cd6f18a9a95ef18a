// The desktop's media controls, driven over a private session bus as a desktop would: each
// command against the button it stands for, each property's value, the change signals.

#include "Mpris.h"
#include "ScrollBar.h"
#include "Windows4.h"
#include "audio_testing.h"

#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLabel>
#include <QProcess>
#include <QScopedPointer>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

namespace {

const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Three songs long enough not to end during a check; gamma lasts three minutes.
const QStringList kTitles{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
const QStringList kFiles{QStringLiteral("cbr44s.mp3"), QStringLiteral("len3_5.mp3"),
                         QStringLiteral("vbr_notag_3min.mp3")};

// A bus argument (a{sv} inside a variant) as a map; plain maps pass through.
QVariantMap toMap(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// The peak sample of a song as the device would get it at the present output volume.
int peakAtDevice(const QString &file)
{
    const QString path = Windows4::fixture(file);
    const AudioHandle h = BASS_StreamCreateFile(false, path.utf16(), 0, 0, BASS_UNICODE);
    int peak = -1;
    twAudioRenderToEnd(
        h,
        [](const unsigned char *data, std::size_t bytes, void *context) {
            int &p = *static_cast<int *>(context);
            const auto *s = reinterpret_cast<const std::int16_t *>(data);
            for (std::size_t i = 0; i < bytes / 2; ++i)
                p = qMax(p, std::abs(int(s[i])));
        },
        &peak);
    BASS_StreamFree(h);
    return peak;
}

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

} // namespace

// Records the signals the player sends on the bus.
class SignalLog : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes; // PropertiesChanged of the Player interface
    QList<qlonglong> seeks;

    // Every value announced for `name`, in order.
    QVariantList announced(const QString &name) const
    {
        QVariantList out;
        for (const QVariantMap &c : changes)
            if (c.contains(name))
                out.append(c.value(name));
        return out;
    }

public slots:
    void propertiesChanged(const QString &iface, const QVariantMap &changed, const QStringList &)
    {
        if (iface == kPlayer)
            changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

class TestMpris : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void answersWithItsNameAndIdentity();
    void enterOnAlphaThenNextStartsBeta();
    void commandRunsTheButtonsHandler_data();
    void commandRunsTheButtonsHandler();
    void commandsWaitWhileAboutHoldsTheWindow();
    void raiseShowsTheWindow();
    void metadataNamesTheLoadedSong();
    void volumeIsTheBar_data();
    void volumeIsTheBar();
    void shuffleIsTheRandomBox();
    void seekAndSetPositionMoveTheSong();
    void staleOrOutOfRangePositionIsIgnored();
    void barReleaseIsAnnouncedAsSeeked();
    void changesAreAnnouncedFromTimersAndHandlers();
    void noBusMeansNoServiceAndNoBox();
    void secondPlayerTakesItsOwnName();

private:
    static QDBusConnection client() { return QDBusConnection(QStringLiteral("tw-test-client")); }
    static QDBusConnection playerBus() { return QDBusConnection(QStringLiteral("tw-test-player")); }
    QString service() const { return m_mpris->serviceName(); }

    // A call from the desktop's side; the event loop keeps running meanwhile, so the player,
    // which lives in this same thread, can answer.
    QDBusMessage call(const QString &iface, const QString &method, const QVariantList &args = {});
    QVariant property(const QString &iface, const QString &name);
    void setProperty(const QString &iface, const QString &name, const QVariant &value);
    static Outcome outcome();
    // Plays `row` as a double-click does.
    static void startRow(int row);

    QProcess m_daemon;
    QScopedPointer<Windows4> m_w;
    Mpris *m_mpris = nullptr;
    QScopedPointer<SignalLog> m_log;
};

void TestMpris::initTestCase()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon (Debian package dbus) is needed");
    QTRY_VERIFY(m_daemon.canReadLine());
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("tw-test-client")).isConnected());
    QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("tw-test-player")).isConnected());
}

void TestMpris::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("tw-test-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tw-test-player"));
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

void TestMpris::init()
{
    m_w.reset(new Windows4);
    QStringList paths;
    for (const QString &f : kFiles)
        paths.append(Windows4::fixture(f));
    Windows4::setPlaylist(kTitles, paths);
    m_mpris = Mpris::start(Form1, playerBus());
    QVERIFY(m_mpris);
    m_log.reset(new SignalLog);
    QVERIFY(client().connect(service(), Mpris::kObjectPath, kProperties, QStringLiteral("PropertiesChanged"),
                             m_log.data(), SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(client().connect(service(), Mpris::kObjectPath, kPlayer, QStringLiteral("Seeked"), m_log.data(),
                             SLOT(seeked(qlonglong))));
}

void TestMpris::cleanup()
{
    m_log.reset();
    m_w.reset(); // the bus object goes with the window
    m_mpris = nullptr;
}

QDBusMessage TestMpris::call(const QString &iface, const QString &method, const QVariantList &args)
{
    // Plain messages: QDBusInterface would introspect the player with a call that blocks this
    // thread, the one the player answers in.
    QDBusMessage message = QDBusMessage::createMethodCall(service(), Mpris::kObjectPath, iface, method);
    message.setArguments(args);
    const QDBusMessage reply = client().call(message, QDBus::BlockWithGui, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("%s.%s: %s", qPrintable(iface), qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

QVariant TestMpris::property(const QString &iface, const QString &name)
{
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {iface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void TestMpris::setProperty(const QString &iface, const QString &name, const QVariant &value)
{
    call(kProperties, QStringLiteral("Set"), {iface, name, QVariant::fromValue(QDBusVariant(value))});
}

Outcome TestMpris::outcome()
{
    return {currentSong,
            Form1->lbPlaylist->itemIndex(),
            BASS_ChannelIsActive(songStream),
            stoppedByUser,
            Form1->pnlDisplay->text(),
            Form1->pntotaltime->text(),
            Form1->property("boxes").toStringList()};
}

void TestMpris::startRow(int row)
{
    Form1->lbPlaylist->setItemIndex(row);
    Form1->playSelected();
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

void TestMpris::answersWithItsNameAndIdentity()
{
    QCOMPARE(service(), QStringLiteral("org.mpris.MediaPlayer2.tumblewick"));
    QVERIFY(client().interface()->isServiceRegistered(service()).value());
    QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tumblewick"));
    QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("tumblewick"));
    QCOMPARE(property(kRoot, QStringLiteral("CanQuit")), QVariant(false));
    QCOMPARE(property(kRoot, QStringLiteral("CanRaise")), QVariant(true));
    QCOMPARE(property(kRoot, QStringLiteral("HasTrackList")), QVariant(false));
    for (const char *name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"})
        QVERIFY2(property(kPlayer, QLatin1String(name)) == QVariant(true), name);
    QCOMPARE(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);

    // Opening URIs is not offered.
    QDBusMessage open = QDBusMessage::createMethodCall(service(), Mpris::kObjectPath, kPlayer, QStringLiteral("OpenUri"));
    open << QStringLiteral("file:///x.mp3");
    const QDBusMessage reply = client().call(open, QDBus::BlockWithGui, 10000);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    QCOMPARE(Form1->lbPlaylist->items().count(), 3);
}

void TestMpris::enterOnAlphaThenNextStartsBeta()
{
    Form1->lbPlaylist->setItemIndex(0);
    QTest::keyClick(Form1->lbPlaylist, Qt::Key_Return);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("alpha"));

    call(kPlayer, QStringLiteral("Next"));
    QCOMPARE(currentSong, 1);
    QCOMPARE(Form1->lbPlaylist->itemIndex(), 1);
    QCOMPARE(Form1->pnlDisplay->text(), QStringLiteral("beta"));
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QCOMPARE(toMap(property(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("beta"));
}

void TestMpris::commandRunsTheButtonsHandler_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("button"); // the control whose click the command stands for
    QTest::addColumn<int>("playing");    // row started first; -1 none
    QTest::addColumn<bool>("paused");    // then paused
    QTest::addColumn<int>("selected");   // the selection before the command
    QTest::addColumn<int>("rows");       // rows kept of the three

    QTest::newRow("Play, nothing loaded") << "Play" << "btnPlay" << -1 << false << 1 << 3;
    QTest::newRow("Play, paused: resumes") << "Play" << "btnPlay" << 0 << true << 2 << 3;
    QTest::newRow("Play, playing: restarts the selection") << "Play" << "btnPlay" << 0 << false << 1 << 3;
    QTest::newRow("Play, no selection: index error") << "Play" << "btnPlay" << 0 << false << -1 << 3;
    QTest::newRow("Pause") << "Pause" << "btnPause" << 1 << false << 1 << 3;
    QTest::newRow("PlayPause, playing: pauses") << "PlayPause" << "btnPause" << 1 << false << 1 << 3;
    QTest::newRow("PlayPause, paused: resumes") << "PlayPause" << "btnPlay" << 1 << true << 1 << 3;
    QTest::newRow("PlayPause, nothing loaded: plays") << "PlayPause" << "btnPlay" << -1 << false << 2 << 3;
    QTest::newRow("Stop") << "Stop" << "btnStop" << 0 << false << 0 << 3;
    QTest::newRow("Next") << "Next" << "btnNext" << 0 << false << 0 << 3;
    QTest::newRow("Next, last row: wraps") << "Next" << "btnNext" << 2 << false << 2 << 3;
    QTest::newRow("Next, empty playlist: index error") << "Next" << "btnNext" << 0 << false << -1 << 0;
    QTest::newRow("Previous") << "Previous" << "btnPrevious" << 1 << false << 1 << 3;
    QTest::newRow("Previous, first row: wraps") << "Previous" << "btnPrevious" << 0 << false << 0 << 3;
    QTest::newRow("Previous, empty playlist: index error") << "Previous" << "btnPrevious" << 1 << false << -1 << 0;
}

void TestMpris::commandRunsTheButtonsHandler()
{
    QFETCH(QString, method);
    QFETCH(QString, button);
    QFETCH(int, playing);
    QFETCH(bool, paused);
    QFETCH(int, selected);
    QFETCH(int, rows);

    // The same start twice: once the button is clicked, once the command comes over the bus.
    auto arrange = [&] {
        if (playing >= 0)
            startRow(playing);
        if (paused)
            Form1->btnPauseClick();
        if (rows == 0)
            Form1->Button1Click();
        Form1->lbPlaylist->setItemIndex(selected);
        m_w->boxes.clear();
    };
    auto settle = [&] {
        Form1->setProperty("boxes", m_w->boxes.errors() + m_w->boxes.messages());
        return outcome();
    };

    arrange();
    const QHash<QString, QToolButton *> buttons{{"btnPlay", Form1->btnPlay},
                                                {"btnPause", Form1->btnPause},
                                                {"btnStop", Form1->btnStop},
                                                {"btnNext", Form1->btnNext},
                                                {"btnPrevious", Form1->btnPrevious}};
    QToolButton *target = buttons.value(button);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    const Outcome byButton = settle();

    cleanup();
    init();
    arrange();
    call(kPlayer, method);
    const Outcome byBus = settle();

    QCOMPARE(byBus, byButton);
}

void TestMpris::commandsWaitWhileAboutHoldsTheWindow()
{
    startRow(0);
    Form1->AboutTumblewick1Click();
    QVERIFY(!Form1->isEnabled());
    call(kPlayer, QStringLiteral("Next"));
    call(kPlayer, QStringLiteral("Pause"));
    setProperty(kPlayer, QStringLiteral("Volume"), 0.5);
    QCOMPARE(currentSong, 0);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
    QCOMPARE(Form1->sbcVolume->value(), 100);

    AboutBox->reject();
    QVERIFY(Form1->isEnabled());
    call(kPlayer, QStringLiteral("Next"));
    QCOMPARE(currentSong, 1);
}

void TestMpris::raiseShowsTheWindow()
{
    Form1->showMinimized();
    QTRY_VERIFY(Form1->isMinimized());
    call(kRoot, QStringLiteral("Raise"));
    QTRY_VERIFY(!Form1->isMinimized());
    QVERIFY(Form1->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
}

void TestMpris::metadataNamesTheLoadedSong()
{
    QVariantMap none = toMap(property(kPlayer, QStringLiteral("Metadata")));
    QCOMPARE(none.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    QVERIFY(!none.contains(QStringLiteral("xesam:title")));
    QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 0);

    startRow(2);
    const QVariantMap song = toMap(property(kPlayer, QStringLiteral("Metadata")));
    QCOMPARE(song.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("gamma"));
    QCOMPARE(song.value(QStringLiteral("xesam:url")).toString(),
             QUrl::fromLocalFile(Windows4::fixture(kFiles.at(2))).toString(QUrl::FullyEncoded));
    // Three minutes, to the microsecond the decoder's exact length gives.
    const qlonglong length = song.value(QStringLiteral("mpris:length")).toLongLong();
    QVERIFY2(qAbs(length - 180'000'000) < 50'000, qPrintable(QString::number(length)));
    const QString track = song.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(track.startsWith(QStringLiteral("/org/tumblewick/")));

    // Every start is a new track, the same row included; Stop keeps the song loaded.
    startRow(2);
    const QString again = toMap(property(kPlayer, QStringLiteral("Metadata")))
                              .value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(again != track);
    Form1->btnStopClick();
    QCOMPARE(toMap(property(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("gamma"));

    // A start that fails leaves no song loaded.
    Form1->lbPathSong->clear();
    Form1->lbPathSong->append(QStringList{QStringLiteral("/nonexistent/a.mp3"), QStringLiteral("/nonexistent/b.mp3"),
                                          QStringLiteral("/nonexistent/c.mp3")});
    Form1->lbPlaylist->setItemIndex(0);
    Form1->playSelected();
    QCOMPARE(toMap(property(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("mpris:trackid"))
                 .value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

void TestMpris::volumeIsTheBar_data()
{
    QTest::addColumn<double>("set");
    QTest::addColumn<int>("bar");
    QTest::newRow("quarter") << 0.25 << 25;
    QTest::newRow("rounded") << 0.333 << 33;
    QTest::newRow("silence") << 0.0 << 0;
    QTest::newRow("above full") << 1.7 << 100;
    QTest::newRow("negative") << -0.5 << 0;
}

void TestMpris::volumeIsTheBar()
{
    QFETCH(double, set);
    QFETCH(int, bar);
    QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
    Form1->sbcVolume->setValue(60);
    QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.6);

    setProperty(kPlayer, QStringLiteral("Volume"), set);
    QCOMPARE(Form1->sbcVolume->value(), bar);
    QCOMPARE(Form1->vol->text(), QString::number(bar)); // the bar's own handler ran
    QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), bar / 100.0);
    QTRY_VERIFY(!m_log->announced(QStringLiteral("Volume")).isEmpty());
    QCOMPARE(m_log->announced(QStringLiteral("Volume")).last().toDouble(), bar / 100.0);
    if (bar == 0)
        QCOMPARE(peakAtDevice(QStringLiteral("cbr44s.mp3")), 0); // the sound follows the bar
    else
        QVERIFY(peakAtDevice(QStringLiteral("cbr44s.mp3")) > 0);
    BASS_SetVolume(1.0f);
}

void TestMpris::shuffleIsTheRandomBox()
{
    QCOMPARE(property(kPlayer, QStringLiteral("Shuffle")), QVariant(false));
    QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
    QVERIFY(Form1->randomPlay);
    QCOMPARE(property(kPlayer, QStringLiteral("Shuffle")), QVariant(true));
    QTRY_COMPARE(m_log->announced(QStringLiteral("Shuffle")), QVariantList{true});

    setProperty(kPlayer, QStringLiteral("Shuffle"), false);
    QVERIFY(!Form1->CheckBox1->isChecked());
    QVERIFY(!Form1->randomPlay); // through the box's handler
    setProperty(kPlayer, QStringLiteral("Shuffle"), false);
    QVERIFY(!Form1->randomPlay);
    setProperty(kPlayer, QStringLiteral("Shuffle"), true);
    QVERIFY(Form1->CheckBox1->isChecked());
    QVERIFY(Form1->randomPlay);
    QTRY_COMPARE(m_log->announced(QStringLiteral("Shuffle")), (QVariantList{true, false, true}));
}

void TestMpris::seekAndSetPositionMoveTheSong()
{
    startRow(2);
    Form1->btnPauseClick(); // the position stands still while it is read
    const QDBusObjectPath track =
        toMap(property(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();

    call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(60'000'000)});
    qlonglong at = property(kPlayer, QStringLiteral("Position")).toLongLong();
    QVERIFY2(qAbs(at - 60'000'000) < 1'000, qPrintable(QString::number(at)));
    // As the bar's release: the bar stands there, the seek is over, and the next tick keeps it.
    QCOMPARE(Form1->scbTrackBar->value(), 60 * 176'400);
    QVERIFY(!seeking);
    QTRY_COMPARE(m_log->seeks.size(), 1);
    QVERIFY(qAbs(m_log->seeks.last() - 60'000'000) < 1'000);

    call(kPlayer, QStringLiteral("Seek"), {qlonglong(-15'000'000)});
    at = property(kPlayer, QStringLiteral("Position")).toLongLong();
    QVERIFY2(qAbs(at - 45'000'000) < 1'000, qPrintable(QString::number(at)));
    QTRY_COMPARE(m_log->seeks.size(), 2);

    call(kPlayer, QStringLiteral("Seek"), {qlonglong(-100'000'000)});
    QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 0);

    // Past the end the bar stops at its last place, as a drag to its end does.
    call(kPlayer, QStringLiteral("Seek"), {qlonglong(500'000'000)});
    QCOMPARE(Form1->scbTrackBar->value(), Form1->scbTrackBar->maximum());
    QTRY_COMPARE(m_log->seeks.size(), 4);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PAUSED);
}

void TestMpris::staleOrOutOfRangePositionIsIgnored()
{
    startRow(2);
    Form1->btnPauseClick();
    const QDBusObjectPath first =
        toMap(property(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(first), qlonglong(181'000'000)});
    call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(first), qlonglong(-1)});
    QCOMPARE(Form1->scbTrackBar->value(), 0);

    startRow(2); // the same row, a new start: the old id is stale
    Form1->btnPauseClick();
    call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(first), qlonglong(30'000'000)});
    QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
    QCOMPARE(Form1->scbTrackBar->value(), 0);
    QTest::qWait(50);
    QCOMPARE(m_log->seeks.size(), 0);
}

void TestMpris::barReleaseIsAnnouncedAsSeeked()
{
    startRow(2);
    Form1->btnPauseClick();
    ScrollBar *bar = Form1->scbTrackBar;
    bar->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    QCOMPARE(bar->value(), bar->maximum());
    QTRY_COMPARE(m_log->seeks.size(), 1);
    QVERIFY2(m_log->seeks.first() > 179'000'000, qPrintable(QString::number(m_log->seeks.first())));
}

void TestMpris::changesAreAnnouncedFromTimersAndHandlers()
{
    // Alpha alone, three seconds; a delay keeps the stopped state long enough to be seen.
    Form1->lbPlaylist->items().removeAt(2);
    Form1->lbPathSong->removeAt(2);
    Form1->lbPlaylist->items().removeAt(1);
    Form1->lbPathSong->removeAt(1);
    Form1->sbdelay->setValue(4);

    Form1->lbPlaylist->setItemIndex(0);
    QTest::mouseClick(Form1->btnPlay, Qt::LeftButton);
    QTRY_COMPARE(m_log->announced(QStringLiteral("PlaybackStatus")), QVariantList{"Playing"});
    QCOMPARE(m_log->announced(QStringLiteral("Metadata")).size(), 1);
    QCOMPARE(toMap(m_log->announced(QStringLiteral("Metadata")).first()).value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("alpha"));

    QTest::mouseClick(Form1->btnPause, Qt::LeftButton);
    QTRY_COMPARE(m_log->announced(QStringLiteral("PlaybackStatus")), (QVariantList{"Playing", "Paused"}));
    QTest::mouseClick(Form1->btnPlay, Qt::LeftButton); // resumes
    QTRY_COMPARE(m_log->announced(QStringLiteral("PlaybackStatus")), (QVariantList{"Playing", "Paused", "Playing"}));
    QCOMPARE(m_log->announced(QStringLiteral("Metadata")).size(), 1);

    // The song ends by itself: a tick of the window's timers tells; after the delay the advance
    // starts it again as a new track.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->announced(QStringLiteral("PlaybackStatus")).size(), 4, 6000);
    QCOMPARE(m_log->announced(QStringLiteral("PlaybackStatus")).last(), QVariant("Stopped"));
    QCOMPARE(m_log->announced(QStringLiteral("Metadata")).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->announced(QStringLiteral("Metadata")).size(), 2, 8000);
    QCOMPARE(m_log->announced(QStringLiteral("PlaybackStatus")).last(), QVariant("Playing"));

    // A volume scroll by the user.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(Form1->sbcVolume, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(Form1->sbcVolume, &release);
    QTRY_COMPARE(m_log->announced(QStringLiteral("Volume")), QVariantList{0.99});
    QVERIFY(m_log->announced(QStringLiteral("Position")).isEmpty());
}

void TestMpris::noBusMeansNoServiceAndNoBox()
{
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("tw-test-nowhere"));
    QVERIFY(!nowhere.isConnected());
    m_w->boxes.clear();
    QCOMPARE(Mpris::start(Form1, nowhere), nullptr);
    QVERIFY(m_w->boxes.shown.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("tw-test-nowhere"));
}

void TestMpris::secondPlayerTakesItsOwnName()
{
    // A second connection stands for a second running player.
    Mpris *second = Mpris::start(Form1, client());
    QVERIFY(second);
    QCOMPARE(second->serviceName(),
             QStringLiteral("org.mpris.MediaPlayer2.tumblewick.instance%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(playerBus().interface()->isServiceRegistered(second->serviceName()).value());
    delete second;
    QVERIFY(!playerBus().interface()->isServiceRegistered(
        QStringLiteral("org.mpris.MediaPlayer2.tumblewick.instance%1").arg(QCoreApplication::applicationPid())).value());
    QVERIFY(playerBus().interface()->isServiceRegistered(service()).value());
}

QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
