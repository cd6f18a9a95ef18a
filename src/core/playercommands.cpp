// The commands and state the desktop's services use, as the core gives and keeps them.

#include "playercommands.h"

#include "errors.h"
#include "filenames.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cmath>
#include <system_error>

namespace {

qint64 toMicroseconds(double seconds)
{
    return seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0;
}

PlayerState::Status statusOf(AudioHandle stream)
{
    switch (BASS_ChannelIsActive(stream)) {
    case BASS_ACTIVE_PLAYING:
    case BASS_ACTIVE_STALLED:
        return PlayerState::Status::Playing;
    case BASS_ACTIVE_PAUSED:
        return PlayerState::Status::Paused;
    default:
        return PlayerState::Status::Stopped;
    }
}

// Throws IoError, as a playlist's read does, for a file that cannot be read. A folder passes:
// its songs are appended as a dropped folder's are.
void checkReadable(const QByteArray &file)
{
    // A NUL would end the name early at the system's door and name another file.
    if (file.isEmpty() || file.contains('\0'))
        throw IoError(QStringLiteral("File not found"));
    const OpenedFile opened = openRegularFile(file.constData());
    switch (opened.kind) {
    case FileKind::Missing:
        throw IoError(QStringLiteral("File not found"));
    case FileKind::Folder:
        return;
    case FileKind::Special:
        throw IoError(QStringLiteral("Not a regular file")); // a FIFO or device could block the read
    case FileKind::Failed:
        throw IoError(QString::fromLocal8Bit(std::error_code(opened.error, std::generic_category()).message()));
    case FileKind::Regular:
        ::close(opened.fd);
        return;
    }
}

} // namespace

QByteArray absoluteFileName(const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    QByteArray folder = QFile::encodeName(QDir::currentPath());
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + name;
}

std::uint64_t bytesAtMicroseconds(AudioHandle stream, qint64 positionUs)
{
    const std::uint64_t length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    if (length == kAudioFailed64 || positionUs <= 0)
        return 0;
    // Bytes to seconds is all the audio layer tells, and it rises with the bytes: the last
    // byte at or before the time is found by halving, each part of the song at its own rate.
    const double seconds = double(positionUs) / 1e6;
    std::uint64_t low = 0;       // its time is not later
    std::uint64_t high = length; // past it, unless it is the end itself
    if (BASS_ChannelBytes2Seconds(stream, length) <= seconds)
        return length;
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (BASS_ChannelBytes2Seconds(stream, middle) <= seconds)
            low = middle;
        else
            high = middle;
    }
    return low;
}

PlayerCommands::PlayerCommands(Player &player, PlayerView *&view) : QObject(&player), m_player(player), m_view(view) {}

void PlayerCommands::command(const std::function<void()> &step)
{
    m_view->runStep(step);
    checkState();
}

void PlayerCommands::checkState()
{
    PlayerState now = playerState();
    if (now == m_toldState)
        return;
    m_toldState = std::move(now);
    emit stateChanged();
}

QMetaObject::Connection PlayerCommands::onStateChanged(QObject *context, std::function<void()> notify)
{
    return connect(this, &PlayerCommands::stateChanged, context, std::move(notify));
}

PlayerState PlayerCommands::playerState() const
{
    PlayerState state;
    state.status = statusOf(songStream);
    state.volume = m_player.volume();
    state.delay = m_player.delay();
    state.random = m_player.randomPlay;
    state.rows = m_player.playlist().count();
    const StartedSong &started = m_player.started();
    if (songStream != 0 && songStream == started.stream) {
        state.song = started.number;
        state.title = started.title;
        state.file = started.file;
        state.lengthUs = started.lengthUs;
    }
    state.seeks = m_player.seeks();
    return state;
}

qint64 PlayerCommands::positionUs() const
{
    const std::uint64_t bytes = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    if (bytes == kAudioFailed64)
        return 0;
    return toMicroseconds(BASS_ChannelBytes2Seconds(songStream, bytes));
}

void PlayerCommands::play()
{
    command([this] { m_player.play(); });
}

void PlayerCommands::pause()
{
    command([this] { m_player.pause(); });
}

void PlayerCommands::stop()
{
    command([this] { m_player.stop(); });
}

void PlayerCommands::next()
{
    command([this] { m_player.next(); });
}

void PlayerCommands::previous()
{
    command([this] { m_player.previous(); });
}

void PlayerCommands::playFromDesktop()
{
    command([this] {
        const int rows = m_player.playlist().count();
        const bool paused = BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PAUSED;
        if (rows == 0 && !paused)
            return; // nothing to start: the button would only show the index error
        if (songStream == 0 && m_view->selectedRow() < 0) {
            // currentSong is not kept in range; a row it no longer names starts the list over.
            m_view->selectRow(currentSong >= 0 && currentSong < rows ? currentSong : 0);
        }
        m_player.play();
    });
}

void PlayerCommands::seekTo(qint64 positionUs)
{
    command([this, positionUs] {
        if (BASS_ChannelGetLength(songStream, BASS_POS_BYTE) == kAudioFailed64)
            return; // no song loaded: nowhere to go
        // As if the user had left the position bar there: the bar moves, its release seeks.
        m_player.seekToBytes(m_view->leavePositionBar(bytesAtMicroseconds(songStream, positionUs)));
    });
}

void PlayerCommands::setVolume(int level)
{
    command([this, level] {
        m_player.setVolume(level);
        m_view->showVolume(m_player.volume());
    });
}

void PlayerCommands::setDelay(int seconds)
{
    command([this, seconds] {
        m_player.setDelay(seconds);
        m_view->showDelay(m_player.delay());
    });
}

void PlayerCommands::setRandom(bool on)
{
    command([this, on] {
        if (m_player.randomPlay == on)
            return;
        // The box shows it first, then the random flag follows, as a click does.
        m_view->showRandom(on);
        m_player.toggleRandom();
    });
}

bool PlayerCommands::openFiles(const QByteArrayList &files, bool play)
{
    int first = -1;
    for (const QByteArray &file : files) {
        const int before = m_player.playlist().count();
        // One file at a time, each in its own guard: a file that cannot be read shows its box
        // and the next one goes on. Appended as a drop of that one file.
        command([&] {
            const QByteArray name = absoluteFileName(file);
            checkReadable(name);
            m_player.appendDropped({name});
        });
        if (first < 0 && m_player.playlist().count() > before)
            first = before;
    }
    if (first >= 0 && play) {
        command([&] {
            m_view->selectRow(first);
            m_player.playSelected();
        });
    }
    return first >= 0;
}
