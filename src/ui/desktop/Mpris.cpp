#include "Mpris.h"

#include "Guard.h"
#include "ListBox.h"
#include "Main.h"
#include "ScrollBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cmath>

const QString Mpris::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.tumblewick");
const QString Mpris::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Enough bytes that their length in seconds gives the stream's byte rate to well under a byte.
constexpr std::uint64_t kRateProbeBytes = 1'000'000'000;

qint64 toMicroseconds(double seconds)
{
    return seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0;
}

} // namespace

MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

void MprisRootAdaptor::Raise()
{
    m_mpris->raiseWindow();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris)
{
    connect(mpris, &Mpris::seeked, this, &MprisPlayerAdaptor::Seeked);
}

Mpris *Mpris::start(TForm1 *form, QDBusConnection bus)
{
    if (!bus.isConnected())
        return nullptr;
    auto *mpris = new Mpris(form, bus);
    if (!bus.registerObject(kObjectPath, mpris, QDBusConnection::ExportAdaptors)) {
        delete mpris;
        return nullptr;
    }
    // A second player of ours takes a name of its own, as the desktop's convention has it.
    QString name = kServiceName;
    if (!bus.registerService(name)) {
        name = kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            delete mpris;
            return nullptr;
        }
    }
    mpris->m_service = name;
    return mpris;
}

Mpris::Mpris(TForm1 *form, QDBusConnection bus) : QObject(form), m_form(form), m_bus(bus)
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);

    m_seenStatus = playbackStatus();
    m_seenVolume = form->sbcVolume->value();
    m_seenShuffle = shuffle();

    // Connected after the window's own handlers, so these run once a handler has done its work.
    auto changes = [this] { refresh(); };
    connect(form->tTrackTimer, &QTimer::timeout, this, changes);
    connect(form->tplaynext, &QTimer::timeout, this, changes);
    const QAbstractButton *buttons[] = {form->btnPlay, form->btnPause, form->btnStop, form->btnPrevious,
                                        form->btnNext, form->btnOpen, form->CheckBox1};
    for (const QAbstractButton *button : buttons)
        connect(button, &QAbstractButton::clicked, this, changes);
    connect(form->sbcVolume, &ScrollBar::changed, this, changes);
    connect(form->lbPlaylist, &ListBox::keyDown, this, changes);
    connect(form->lbPlaylist, &ListBox::dblClicked, this, changes);
    connect(form, &TForm1::songStarted, this, &Mpris::songStarted);
    connect(form->scbTrackBar, &ScrollBar::scrolled, this, [this](int code, int) {
        if (code == ScrollBar::EndScroll)
            emit seeked(position());
    });
}

Mpris::~Mpris()
{
    if (!m_service.isEmpty())
        m_bus.unregisterService(m_service);
    m_bus.unregisterObject(kObjectPath);
}

void Mpris::raiseWindow()
{
    m_form->setWindowState(m_form->windowState() & ~Qt::WindowMinimized);
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
}

bool Mpris::takesCommands() const
{
    return m_form->isEnabled() && !QApplication::activeModalWidget() && !modalBoxOpen();
}

template <class F>
void Mpris::later(F &&action)
{
    if (!takesCommands())
        return;
    // Queued, so the reply goes out first: a handler that opens a box must not hold a media-key
    // daemon or a panel until the user answers it.
    QMetaObject::invokeMethod(
        this,
        [this, action = std::forward<F>(action)] {
            // A box opened meanwhile blocks it as it blocks the buttons.
            if (!takesCommands())
                return;
            action();
            refresh();
        },
        Qt::QueuedConnection);
}

void Mpris::run(void (TForm1::*handler)())
{
    later([this, handler] {
        TForm1 *form = m_form;
        guarded(form, [form, handler] { (form->*handler)(); });
    });
}

void Mpris::playFromBus()
{
    TForm1 *form = m_form;
    guarded(form, [form] {
        ListBox *list = form->lbPlaylist;
        if (songStream == 0 && list->itemIndex() < 0) {
            const int rows = list->items().count();
            if (rows == 0)
                return;
            // currentSong is not kept in range; a row it no longer names starts the list over.
            list->setItemIndex(currentSong >= 0 && currentSong < rows ? currentSong : 0);
        }
        form->btnPlayClick();
    });
}

void Mpris::play()
{
    later([this] { playFromBus(); });
}

void Mpris::pause()
{
    run(&TForm1::btnPauseClick);
}

void Mpris::playPause()
{
    later([this] {
        if (BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PLAYING) {
            TForm1 *form = m_form;
            guarded(form, [form] { form->btnPauseClick(); });
        } else {
            playFromBus();
        }
    });
}

void Mpris::stop()
{
    run(&TForm1::btnStopClick);
}

void Mpris::next()
{
    run(&TForm1::btnNextClick);
}

void Mpris::previous()
{
    run(&TForm1::btnPreviousClick);
}

void Mpris::seek(qint64 offsetUs)
{
    later([this, offsetUs] {
        if (m_song.number == 0 || songStream != m_song.stream)
            return;
        seekTo(qMax<qint64>(0, position() + offsetUs));
    });
}

void Mpris::setPosition(const QDBusObjectPath &track, qint64 positionUs)
{
    later([this, track, positionUs] {
        // A request for a song that is no longer the loaded one is stale.
        if (m_song.number == 0 || track != trackId())
            return;
        if (positionUs < 0 || (m_song.lengthUs >= 0 && positionUs > m_song.lengthUs))
            return;
        seekTo(positionUs);
    });
}

void Mpris::seekTo(qint64 positionUs)
{
    const double probeSeconds = BASS_ChannelBytes2Seconds(songStream, kRateProbeBytes);
    if (!(probeSeconds > 0))
        return;
    const double bytes = double(positionUs) / 1e6 * (double(kRateProbeBytes) / probeSeconds);
    const double unit = double(qMax<qint64>(1, m_form->trackBarBytesPerUnit));
    ScrollBar *bar = m_form->scbTrackBar;
    const int value = int(qBound(double(bar->minimum()), std::floor(bytes / unit), double(bar->maximum())));
    // As if the user had left the position bar there: the bar moves, its release seeks.
    guarded(m_form, [&] {
        bar->setValue(value);
        m_form->scbTrackBarScroll(ScrollBar::EndScroll, value);
    });
    emit seeked(position());
}

QString Mpris::playbackStatus() const
{
    switch (BASS_ChannelIsActive(songStream)) {
    case BASS_ACTIVE_PLAYING:
    case BASS_ACTIVE_STALLED:
        return QStringLiteral("Playing");
    case BASS_ACTIVE_PAUSED:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QDBusObjectPath Mpris::trackId() const
{
    if (m_song.number == 0 || songStream != m_song.stream)
        return QDBusObjectPath(kNoTrack);
    return QDBusObjectPath(QStringLiteral("/org/tumblewick/song/%1").arg(m_song.number));
}

QVariantMap Mpris::metadata() const
{
    QVariantMap data;
    const QDBusObjectPath track = trackId();
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(track));
    if (track.path() == kNoTrack)
        return data;
    data.insert(QStringLiteral("xesam:title"), m_song.title);
    // A path from a playlist file may be relative: to the working folder, as the player opened it.
    data.insert(QStringLiteral("xesam:url"),
                QUrl::fromLocalFile(QFileInfo(m_song.path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    if (m_song.lengthUs >= 0)
        data.insert(QStringLiteral("mpris:length"), qlonglong(m_song.lengthUs));
    return data;
}

double Mpris::volume() const
{
    return m_form->sbcVolume->value() / 100.0;
}

void Mpris::setVolume(double volume)
{
    if (!takesCommands())
        return;
    const int level = volume >= 1 ? 100 : volume > 0 ? int(std::lround(volume * 100)) : 0;
    ScrollBar *bar = m_form->sbcVolume;
    // As a scroll of the volume bar, so the sound follows the bar.
    guarded(m_form, [&] {
        bar->setValue(level);
        m_form->sbcVolumeScroll(ScrollBar::EndScroll, level);
    });
    refresh();
}

qint64 Mpris::position() const
{
    const std::uint64_t bytes = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    if (bytes == kAudioFailed64)
        return 0;
    return toMicroseconds(BASS_ChannelBytes2Seconds(songStream, bytes));
}

bool Mpris::shuffle() const
{
    return m_form->CheckBox1->isChecked();
}

void Mpris::setShuffle(bool on)
{
    // The box's own click, so its handler keeps the random flag in step.
    if (takesCommands() && on != shuffle())
        m_form->CheckBox1->click();
}

void Mpris::songStarted(const QString &title, const QString &path)
{
    const std::uint64_t length = BASS_ChannelGetLength(songStream, BASS_POS_BYTE);
    m_song.number += 1;
    m_song.stream = songStream;
    m_song.title = title;
    m_song.path = path;
    m_song.lengthUs = length == kAudioFailed64 ? -1 : toMicroseconds(BASS_ChannelBytes2Seconds(songStream, length));
    refresh();
}

void Mpris::refresh()
{
    QVariantMap changed;
    const QString status = playbackStatus();
    if (status != m_seenStatus) {
        m_seenStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    const quint64 track = songStream != 0 && songStream == m_song.stream ? m_song.number : 0;
    if (track != m_seenTrack) {
        m_seenTrack = track;
        changed.insert(QStringLiteral("Metadata"), metadata());
    }
    const int level = m_form->sbcVolume->value();
    if (level != m_seenVolume) {
        m_seenVolume = level;
        changed.insert(QStringLiteral("Volume"), volume());
    }
    const bool random = shuffle();
    if (random != m_seenShuffle) {
        m_seenShuffle = random;
        changed.insert(QStringLiteral("Shuffle"), random);
    }
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
