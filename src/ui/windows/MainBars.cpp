// The position, volume and delay bars and their read-outs.

#include "Main.h"

#include "Accessible.h"
#include "ScrollBar.h"

#include <QLabel>

#include <climits>
#include <cmath>

void TForm1::tTrackTimerTimer()
{
    if (seeking)
        return; // the thumb stays where the user holds it
    const std::uint64_t bytes = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    const std::uint64_t unit = std::uint64_t(qMax<qint64>(1, trackBarBytesPerUnit));
    int position = -1; // no stream answers all bits set; the bar clamps this to its start
    if (bytes != kAudioFailed64)
        position = int(qMin<std::uint64_t>(bytes / unit, INT_MAX));
    follow(scbTrackBar, position); // a listener hears of the song's own movement sparingly
}

void TForm1::scbTrackBarChange()
{
    // The playing position, not the thumb's: during a drag the read-out keeps the song's place.
    const std::uint64_t bytes = BASS_ChannelGetPosition(songStream, BASS_POS_BYTE);
    const double seconds = BASS_ChannelBytes2Seconds(songStream, bytes);
    pntimego->setText(formatTime(wholeSeconds(seconds)));
}

void TForm1::readPositionAsTime()
{
    const auto secondsAt = [this](int value) {
        const std::uint64_t unit = std::uint64_t(qMax<qint64>(1, trackBarBytesPerUnit));
        return BASS_ChannelBytes2Seconds(songStream, std::uint64_t(qMax(0, value)) * unit);
    };
    const auto seconds = [secondsAt](int value) { return qMax(0, wholeSeconds(secondsAt(value))); };
    const auto value = [this, secondsAt](int seconds) {
        const int end = scbTrackBar->maximum();
        const double endSeconds = secondsAt(end);
        return endSeconds > 0 ? int(qBound(0.0, std::round(seconds / endSeconds * end), double(end))) : 0;
    };
    const auto text = [this, seconds](int value) {
        return songStream == 0 ? QString()
                               : QStringLiteral("%1 of %2").arg(formatTime(seconds(value)), pntotaltime->text());
    };
    readAsTime(scbTrackBar, {seconds, value, text});
}

void TForm1::scbTrackBarScroll(int code, int)
{
    if (code != ScrollBar::EndScroll) {
        seeking = true;
        return;
    }
    const qint64 unit = qMax<qint64>(1, trackBarBytesPerUnit);
    player->seekToBytes(std::uint64_t(qMax(0, scbTrackBar->value())) * std::uint64_t(unit));
}

void TForm1::sbcVolumeScroll(int, int)
{
    // The stored position trails the thumb by one event; the end of the action brings it level.
    const int level = sbcVolume->value();
    vol->setText(QString::number(level));
    player->setVolume(level);
}

void TForm1::sbdelayScroll(int, int)
{
    display_delay->setText(QString::number(sbdelay->value()));
    player->setDelay(sbdelay->value());
}
