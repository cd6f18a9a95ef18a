#pragma once
// The desktop's media controls and media keys (MPRIS 2 on the session bus). Every command is
// answered at once and runs afterwards, on the window's thread, the main window's own handler
// inside the same guard as its button, so it shows the same boxes without holding the caller.
// Properties are read from the window and the playback state; changes are announced from the
// window's existing timers and handlers, never from a timer of our own.

#include "audio.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class TForm1;

class Mpris : public QObject {
    Q_OBJECT
public:
    static const QString kServiceName; // org.mpris.MediaPlayer2.tumblewick
    static const QString kObjectPath;  // /org/mpris/MediaPlayer2

    // Offers the main window on the bus. Without a bus, or when it refuses, nothing is offered,
    // nothing is shown and the result is nullptr. The object belongs to the window.
    static Mpris *start(TForm1 *form, QDBusConnection bus);
    ~Mpris() override;

    // The name owned on the bus: kServiceName, or a per-process name when another player of
    // ours holds it already.
    QString serviceName() const { return m_service; }

    // org.mpris.MediaPlayer2
    void raiseWindow();

    // org.mpris.MediaPlayer2.Player: the commands. Each returns before it acts. While the window
    // takes no clicks (a modal box, or About holding it disabled), when it arrives or when it
    // comes to run, it is ignored as a click on the window would be.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qint64 offsetUs);
    void setPosition(const QDBusObjectPath &track, qint64 positionUs);

    // The state read through the properties.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const; // the volume bar, 0 to 1
    void setVolume(double volume);
    qint64 position() const; // microseconds into the loaded song
    bool shuffle() const;    // the random box
    void setShuffle(bool on);

signals:
    void seeked(qint64 positionUs);

private:
    Mpris(TForm1 *form, QDBusConnection bus);
    bool takesCommands() const;
    // Queues the action to run once the caller has its answer.
    template <class F>
    void later(F &&action);
    void run(void (TForm1::*handler)());
    // Play as a media key means it: with no selection and no song loaded, the current song's row.
    void playFromBus();
    void seekTo(qint64 positionUs);
    void songStarted(const QString &title, const QString &path);
    QDBusObjectPath trackId() const;
    // Announces what changed since the last call.
    void refresh();

    TForm1 *m_form;
    QDBusConnection m_bus;
    QString m_service;

    // The song playSong started last, while its stream is still the loaded one.
    struct Song {
        quint64 number = 0; // counts starts: each start is a new track for the desktop
        AudioHandle stream = 0;
        QString title;
        QString path;
        qint64 lengthUs = -1;
    } m_song;

    // What the desktop was last told.
    QString m_seenStatus;
    quint64 m_seenTrack = 0;
    int m_seenVolume = -1;
    bool m_seenShuffle = false;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(Mpris *mpris);
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Tumblewick"); }
    QString desktopEntry() const { return QStringLiteral("tumblewick"); }
    QStringList none() const { return {}; }

public slots:
    void Raise();
    void Quit() {} // CanQuit is false: the player is closed only from its own window

private:
    Mpris *m_mpris;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QString LoopStatus READ loopStatus) // the advance wraps from the last row to the first
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(Mpris *mpris);
    QString playbackStatus() const { return m_mpris->playbackStatus(); }
    QVariantMap metadata() const { return m_mpris->metadata(); }
    double volume() const { return m_mpris->volume(); }
    void setVolume(double v) { m_mpris->setVolume(v); }
    qlonglong position() const { return m_mpris->position(); }
    double rate() const { return 1.0; }
    bool shuffle() const { return m_mpris->shuffle(); }
    void setShuffle(bool on) { m_mpris->setShuffle(on); }
    QString loopStatus() const { return QStringLiteral("Playlist"); }
    bool yes() const { return true; }

public slots:
    void Play() { m_mpris->play(); }
    void Pause() { m_mpris->pause(); }
    void PlayPause() { m_mpris->playPause(); }
    void Stop() { m_mpris->stop(); }
    void Next() { m_mpris->next(); }
    void Previous() { m_mpris->previous(); }
    void Seek(qlonglong Offset) { m_mpris->seek(Offset); }
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) { m_mpris->setPosition(TrackId, Position); }

signals:
    void Seeked(qlonglong Position);

private:
    Mpris *m_mpris;
};
