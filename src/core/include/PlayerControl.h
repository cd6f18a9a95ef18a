#pragma once
// The player as the desktop's services drive and read it (media controls, accessibility, files
// given to the program): the commands the window's own buttons and bars give, and the playback
// state they change. The player core implements it (Player::control(), playercommands.h), over
// its own state; the window's buttons and bars go through the same commands, and the window is
// asked only what a window alone can tell or do. Nothing here names a widget, so a service that
// includes this header alone depends on none.
//
// Everything here is called on the window's thread.

#include <QByteArrayList>
#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

// What the window shows of playback, as one value: two of them compare to tell what changed.
struct PlayerState {
    enum class Status { Stopped, Playing, Paused };
    Status status = Status::Stopped;
    int volume = 100;    // the volume bar, 0 to 100
    int delay = 0;       // the delay bar: seconds of silence between songs
    bool random = false; // the random box
    int rows = 0;        // rows in the playlist

    // The song started last, while it is still the loaded one; song is 0 when none is.
    quint64 song = 0;     // counts starts: every start is a new song, the same row again too
    QString title;        // its row's title when it started
    QByteArray file;      // its file's name as this system's bytes, as opened (may be relative)
    qint64 lengthUs = -1; // its length in microseconds; -1 when unknown

    // Counts moves of the playing position: releases of the position bar and seekTo.
    quint64 seeks = 0;

    bool operator==(const PlayerState &) const = default;
};

class PlayerControl {
public:
    // ---- Commands. Each acts as its control does and inside the handlers' guard: an error it
    // meets shows the control's box and ends the command there. Each ends by telling the
    // listeners of onStateChanged what changed.

    virtual void play() = 0;     // the Play button: resumes a paused song, else plays the selected row
    virtual void pause() = 0;    // the Pause button
    virtual void stop() = 0;     // the Stop button
    virtual void next() = 0;     // the Next button
    virtual void previous() = 0; // the Previous button
    // Play as a request from outside the window means it: with no row selected and no song
    // loaded, the current song's row is selected first (row 0 when that row is gone); with no
    // row to play and no paused song to resume it does nothing, and shows nothing.
    virtual void playFromDesktop() = 0;
    // The position bar let go where positionUs falls in the loaded song (held to the bar's ends).
    virtual void seekTo(qint64 positionUs) = 0;
    virtual void setVolume(int level) = 0;  // the volume bar moved to level, held to 0..100
    virtual void setDelay(int seconds) = 0; // the delay bar moved to seconds, held to its range
    virtual void setRandom(bool on) = 0;    // a click of the random box, unless it shows `on` already

    // Files given from outside (the command line, "Open with"), as this system's bytes: each
    // song, each playlist's rows and each folder's songs appended in order, as a drop appends
    // them; a missing or unreadable file shows its box and the next file goes on. With play,
    // the first row appended starts. True when a row was appended.
    virtual bool openFiles(const QByteArrayList &files, bool play) = 0;

    // ---- State.

    virtual PlayerState playerState() const = 0;
    // Microseconds into the loaded song; 0 without one. Not part of the state: it moves by itself.
    virtual qint64 positionUs() const = 0;
    // False while the window takes no clicks: a box is open, or About holds it disabled. A
    // command given then is dropped, as a click would be.
    virtual bool takesCommands() const = 0;
    // Brings the window up: out of its minimised state, shown, raised and active.
    virtual void raiseWindow() = 0;

    // Calls notify whenever playerState() has changed, once the handler or tick that changed it
    // is done; the connection ends with context.
    virtual QMetaObject::Connection onStateChanged(QObject *context, std::function<void()> notify) = 0;
    // The window that shows the player, as the owner of the services: they go when it goes.
    virtual QObject *owner() = 0;

protected:
    ~PlayerControl() = default;
};
