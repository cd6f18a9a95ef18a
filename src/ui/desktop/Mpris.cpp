/*
 * Offers the player to the desktop over D-Bus as an MPRIS service. start() builds the object with
 * its adaptors, exports it and then claims a name. Playback commands pass through later(), which
 * runs them from the event loop; files wait in m_opens until openQueued() can hand them over;
 * volume and shuffle are set at once. The other way, the player's state changes call refresh(),
 * which compares with the last state seen and signals the differences. withdraw() takes the name
 * and the object off the bus and drops files still waiting.
 */
#include "Mpris.h"

#include "OpenWith.h"
#include "logging.h"
#include "pathlist.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include <cmath>

const QString Mpris::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.tumblewick");
const QString Mpris::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Mpris::kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

namespace {

const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// How soon files given while a box was open are tried again.
constexpr int kOpenRetryMs = 200;

} // namespace

MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

void MprisRootAdaptor::Raise()
{
    m_mpris->raiseWindow();
}

QStringList MprisRootAdaptor::mimeTypes() const
{
    return openedMimeTypes();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris)
{
    // The object is exported through its adaptors only, so its own signal reaches the bus by way
    // of this one.
    connect(mpris, &Mpris::seeked, this, &MprisPlayerAdaptor::Seeked);
}

// Returns null, with the reason logged, if any step fails. On success the object is a child of the
// player's owner and is deleted with it.
Mpris *Mpris::start(PlayerControl *player, QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcDesktop, "media controls not offered: no session bus: %s", qPrintable(bus.lastError().message()));
        return nullptr;
    }
    auto *mpris = new Mpris(player, bus);
    // The object is exported before a name is claimed, so a client that sees the name appear finds
    // the object in place.
    if (!bus.registerObject(kObjectPath, mpris, QDBusConnection::ExportAdaptors)) {
        qCInfo(lcDesktop, "media controls not offered: the path %s is taken on this connection: %s",
               qPrintable(kObjectPath), qPrintable(bus.lastError().message()));
        delete mpris;
        return nullptr;
    }
    // A second player of ours takes a name of its own, as the desktop's convention has it.
    QString name = kServiceName;
    if (!bus.registerService(name)) {
        qCInfo(lcDesktop, "%s is taken (%s): trying a name of this process's own", qPrintable(name),
               qPrintable(bus.lastError().message()));
        // Process 4321, for example, asks for org.mpris.MediaPlayer2.tumblewick.instance4321.
        name = kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCInfo(lcDesktop, "media controls not offered: the bus refused the name %s: %s", qPrintable(name),
                   qPrintable(bus.lastError().message()));
            // m_service is still empty here, so the destructor takes the object off the bus and
            // releases no name.
            delete mpris;
            return nullptr;
        }
    }
    mpris->m_service = name;
    return mpris;
}

Mpris::Mpris(PlayerControl *player, QDBusConnection bus)
    : QObject(player->owner()), m_player(player), m_bus(bus)
{
    // Qt finds adaptors as children of the exported object and deletes them with it, so the
    // pointers need not be kept.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);

    // Taken before the callback is set, so the first refresh() has a state to compare with and
    // tells only what changed since.
    m_seen = player->playerState();
    m_seenCanGo = canGoNext();
    m_seenCanPlay = canPlay();
    player->onStateChanged(this, [this] { refresh(); });

    m_openRetry = new QTimer(this);
    m_openRetry->setSingleShot(true);
    m_openRetry->setInterval(kOpenRetryMs);
    connect(m_openRetry, &QTimer::timeout, this, &Mpris::openQueued);
}

Mpris::~Mpris()
{
    withdraw();
}

// Works once, whether called directly or by the destructor. The flag goes up before the bus is
// touched, so later() and openUri() turn away new calls from then on.
void Mpris::withdraw()
{
    if (m_withdrawn)
        return;
    m_withdrawn = true;
    if (!m_service.isEmpty())
        m_bus.unregisterService(m_service); // waits for the bus's answer
    m_service.clear();
    m_bus.unregisterObject(kObjectPath);
    m_opens.clear();
    m_openRetry->stop();
}

void Mpris::raiseWindow()
{
    m_player->raiseWindow();
}

// A command that comes while the player takes none is dropped, not kept for later as a file is.
// Checks inside the action see the state when it runs, not when the call came in, and a queued
// action is discarded if this object is deleted first.
template <class F>
void Mpris::later(F &&action)
{
    if (m_withdrawn || !m_player->takesCommands())
        return;
    // Queued, so the reply goes out first: a handler that opens a box must not hold a media-key
    // daemon or a panel until the user answers it.
    QMetaObject::invokeMethod(
        this,
        [this, action = std::forward<F>(action)] {
            // A box opened meanwhile blocks it as it blocks the buttons.
            if (m_player->takesCommands())
                action();
        },
        Qt::QueuedConnection);
}

void Mpris::play()
{
    later([this] { m_player->playFromDesktop(); });
}

void Mpris::pause()
{
    later([this] { m_player->pause(); });
}

void Mpris::playPause()
{
    later([this] {
        if (m_player->playerState().status == PlayerState::Status::Playing)
            m_player->pause();
        else
            m_player->playFromDesktop();
    });
}

void Mpris::stop()
{
    later([this] { m_player->stop(); });
}

void Mpris::next()
{
    later([this] {
        if (canGoNext())
            m_player->next();
    });
}

void Mpris::previous()
{
    // Both directions ask the same thing, whether the list has rows, just as refresh() tells
    // CanGoNext and CanGoPrevious with one value.
    later([this] {
        if (canGoNext())
            m_player->previous();
    });
}

void Mpris::seek(qint64 offsetUs)
{
    later([this, offsetUs] {
        if (m_player->playerState().song == 0)
            return;
        // A step back past the start lands on 0: from 3000000 an offset of -5000000 gives
        // -2000000, which becomes 0.
        m_player->seekTo(qMax<qint64>(0, m_player->positionUs() + offsetUs));
    });
}

void Mpris::setPosition(const QDBusObjectPath &track, qint64 positionUs)
{
    later([this, track, positionUs] {
        // A request for a song that is no longer the loaded one is stale.
        const PlayerState state = m_player->playerState();
        if (state.song == 0 || track != trackId())
            return;
        // A negative lengthUs sets no upper bound. With a length of 180000000, that position
        // itself is accepted and 180000001 is ignored.
        if (positionUs < 0 || (state.lengthUs >= 0 && positionUs > state.lengthUs))
            return;
        m_player->seekTo(positionUs);
    });
}

// Does not ask whether the player takes commands: a file given while a box is open stays in the
// queue. An error reply is sent only for a call from the bus, since a call from inside the program
// has no message to answer.
void Mpris::openUri(const QString &uri)
{
    if (m_withdrawn) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::ServiceUnknown, QStringLiteral("The player is ending"));
        return;
    }
    const QUrl url(uri);
    if (!url.isLocalFile()) {
        qCInfo(lcDesktop, "OpenUri refused, not a local file: %s", qPrintable(uri));
        if (calledFromDBus())
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("Only local files are opened: %1").arg(uri));
        return;
    }
    // The caller's unique name on the bus: the files of one start of a program come from one.
    const QString client = calledFromDBus() ? message().service() : QString();
    m_opens.append({localFileBytes(url), client});
    // After the answer, as the commands run.
    QMetaObject::invokeMethod(this, &Mpris::openQueued, Qt::QueuedConnection);
}

void Mpris::openQueued()
{
    // A file's box runs an event loop, in which more files arrive: they wait for this loop.
    if (m_opening)
        return;
    m_opening = true;
    while (!m_opens.isEmpty()) {
        // Asked again before each file, as opening the last one may have changed the answer. The
        // files left stay queued, in order, and the timer comes back here.
        if (!m_player->takesCommands()) {
            m_openRetry->start();
            break;
        }
        const Open open = m_opens.takeFirst();
        const PlayerState state = m_player->playerState();
        // Keeps the files of one client together. If it sends A, B and C, and A becomes song 7,
        // then B and C are passed with false as long as 7 is still playing, and 7 stays the
        // remembered song. An empty client never matches, so files given from inside the program
        // are each treated as a new request.
        const bool ownSongPlays = !open.client.isEmpty() && open.client == m_openedBy && state.song != 0
                                  && state.song == m_openedSong && state.status == PlayerState::Status::Playing;
        if (m_player->openFiles({open.file}, !ownSongPlays) && !ownSongPlays) {
            m_openedBy = open.client;
            m_openedSong = m_player->playerState().song;
        }
    }
    m_opening = false;
}

QString Mpris::playbackStatus() const
{
    switch (m_player->playerState().status) {
    case PlayerState::Status::Playing:
        return QStringLiteral("Playing");
    case PlayerState::Status::Paused:
        return QStringLiteral("Paused");
    case PlayerState::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// Song 7 becomes /org/tumblewick/song/7. setPosition() compares against this path to recognise a
// stale request, so it must differ from song to song.
QDBusObjectPath Mpris::trackId() const
{
    const quint64 song = m_player->playerState().song;
    if (song == 0)
        return QDBusObjectPath(kNoTrack);
    return QDBusObjectPath(QStringLiteral("/org/tumblewick/song/%1").arg(song));
}

// With no song loaded the map holds the track id alone.
QVariantMap Mpris::metadata() const
{
    QVariantMap data;
    const PlayerState state = m_player->playerState();
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    if (state.song == 0)
        return data;
    data.insert(QStringLiteral("xesam:title"), state.title);
    // The name's own bytes: a path from a playlist file may be relative, to the working folder
    // as the player opened it; "." and ".." go as the folder listing would show the path.
    const QByteArray absolute =
        QDir::cleanPath(QString::fromLatin1(absoluteFileName(state.file))).toLatin1(); // Latin-1: byte for byte
    data.insert(QStringLiteral("xesam:url"), fileUrl(absolute));
    if (state.lengthUs >= 0)
        data.insert(QStringLiteral("mpris:length"), qlonglong(state.lengthUs));
    return data;
}

double Mpris::volume() const
{
    return m_player->playerState().volume / 100.0;
}

void Mpris::setVolume(double volume)
{
    if (!m_player->takesCommands())
        return;
    // Maps 0.0 to 1.0 onto whole percent: 0.426 becomes 43, 1.7 becomes 100 and -0.2 becomes 0.
    // Not-a-number fails both comparisons and gives 0, so lround() never sees it.
    m_player->setVolume(volume >= 1 ? 100 : volume > 0 ? int(std::lround(volume * 100)) : 0);
}

qint64 Mpris::position() const
{
    return m_player->positionUs();
}

bool Mpris::shuffle() const
{
    return m_player->playerState().random;
}

void Mpris::setShuffle(bool on)
{
    if (m_player->takesCommands())
        m_player->setRandom(on);
}

bool Mpris::canGoNext() const
{
    return m_player->playerState().rows > 0;
}

// An emptied list can still be played while a song is playing or paused.
bool Mpris::canPlay() const
{
    const PlayerState state = m_player->playerState();
    return state.rows > 0 || state.status != PlayerState::Status::Stopped;
}

// QtDBus does not announce property changes by itself, so this gathers them into one
// PropertiesChanged signal. A property missing from the comparison here would go stale in panels
// that keep the values they were told.
void Mpris::refresh()
{
    const PlayerState now = m_player->playerState();
    QVariantMap changed;
    if (now.status != m_seen.status)
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    if (now.song != m_seen.song)
        changed.insert(QStringLiteral("Metadata"), metadata());
    if (now.volume != m_seen.volume)
        changed.insert(QStringLiteral("Volume"), volume());
    if (now.random != m_seen.random)
        changed.insert(QStringLiteral("Shuffle"), now.random);
    const bool canGo = canGoNext();
    if (canGo != m_seenCanGo) {
        changed.insert(QStringLiteral("CanGoNext"), canGo);
        changed.insert(QStringLiteral("CanGoPrevious"), canGo);
    }
    const bool playable = canPlay();
    if (playable != m_seenCanPlay)
        changed.insert(QStringLiteral("CanPlay"), playable);
    // Only a difference counts, so several jumps between two calls give one signal, with the
    // position as it is when sent.
    const bool seekedNow = now.seeks != m_seen.seeks;
    // Stored before anything is sent, so a refresh() set off by a listener compares with the new
    // state and does not repeat the changes.
    m_seen = now;
    m_seenCanGo = canGo;
    m_seenCanPlay = playable;

    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The empty list is for properties named without a value; here the values are all sent
        // along.
        signal << kPlayerInterface << changed << QStringList();
        m_bus.send(signal);
    }
    // Comes after the properties, so a listener knows of a new song before it gets a position in
    // it.
    if (seekedNow)
        emit seeked(position());
}
