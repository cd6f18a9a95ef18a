// The playback state and the song start.

#include "player.h"

#include "playercommands.h"

#include <QFile>

#include <cmath>

AudioHandle songStream = 0;
int currentSong = 0;
bool stoppedByUser = true;
bool seeking = false;

namespace {

qint64 toMicroseconds(double seconds)
{
    return seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0;
}

} // namespace

Player::Player(QObject *parent) : QObject(parent), m_playlist(this), m_queue(this)
{
    songStream = 0;
    currentSong = 0;
    stoppedByUser = true;
    seeking = false;
    // The advance's record of failed rows names rows by number: any change of the rows voids it.
    for (auto signal : {&TextList::rowsInserted, &TextList::rowsRemoved})
        connect(&m_playlist, signal, this, [this] { m_failedRows.clear(); });
    connect(&m_playlist, &TextList::modelReset, this, [this] { m_failedRows.clear(); });

    m_control = new PlayerCommands(*this, m_view);
    // What the state shows may change outside a command: rows added by a tool window or a
    // drop, a song started by a tool window.
    for (auto signal : {&TextList::rowsInserted, &TextList::rowsRemoved})
        connect(&m_playlist, signal, this, &Player::checkState);
    connect(&m_playlist, &TextList::modelReset, this, &Player::checkState);
    connect(this, &Player::songStarted, this, &Player::checkState);
}

PlayerControl &Player::control()
{
    return *m_control;
}

void Player::checkState()
{
    m_control->checkState();
}

void Player::setVolume(int level)
{
    m_volume = qBound(0, level, 100);
    BASS_SetVolume(float(m_volume) / 100.0f);
}

void Player::setDelay(int seconds)
{
    m_delay = qBound(0, seconds, kMaxDelaySeconds);
}

void Player::seekToBytes(std::uint64_t bytes)
{
    // The stream moves once, when the action ends, to where the bar was left.
    BASS_ChannelSetPosition(songStream, bytes, BASS_POS_BYTE);
    seeking = false;
    ++m_seeks;
}

Player::~Player()
{
    stopListening();
}

void Player::listenForSongEnds()
{
    // The end of a song is news from an audio thread: it reaches the advance as a queued call.
    twAudioSetEndedCallback(&Player::songEnded, this);
    m_listening = true;
}

void Player::stopListening()
{
    if (!m_listening)
        return; // another player may be the one listening
    twAudioSetEndedCallback(nullptr, nullptr);
    m_listening = false;
}

void Player::songEnded(AudioHandle, void *context)
{
    auto *player = static_cast<Player *>(context);
    // Dropped by Qt if the player is gone before the call runs.
    QMetaObject::invokeMethod(player, [player] { player->m_view->runStep([player] { player->tick(); }); },
                              Qt::QueuedConnection);
}

void Player::playSong(int index)
{
    if (index >= 0 && songStream != 0) {
        BASS_StreamFree(songStream);
        songStream = 0;
    }
    m_view->repaintRows();
    m_playlist.at(index); // a missing row stops the start here
    m_view->paintMarker(index);

    const QByteArray file = m_playlist.fileToOpen(index);
    songStream = BASS_StreamCreateFile(false, file.constData(), 0, 0, 0);
    if (songStream == 0) {
        m_view->showMessage(QStringLiteral("Eroare la deschiderea fisierului"));
        m_view->repaintRows();
        return;
    }

    const QString title = m_playlist.at(index);
    twAudioSetStreamName(title.toUtf8().constData());
    m_view->showSong(title, BASS_ChannelGetLength(songStream, BASS_POS_BYTE));

    BASS_ChannelPlay(songStream, false);
    m_view->repaintRows();
    noteSongStart(title, file);
    emit songStarted(title, QFile::decodeName(file));
}

void Player::noteSongStart(const QString &title, const QByteArray &file)
{
    const std::uint64_t length = BASS_ChannelGetLength(songStream, BASS_POS_BYTE);
    m_started.number += 1;
    m_started.stream = songStream;
    m_started.title = title;
    m_started.file = file;
    m_started.lengthUs = length == kAudioFailed64 ? -1 : toMicroseconds(BASS_ChannelBytes2Seconds(songStream, length));
}

void Player::showTotalTime(int index)
{
    m_view->showTotalText(formatTime(songSeconds(m_playlist.fileToOpen(index))));
}
