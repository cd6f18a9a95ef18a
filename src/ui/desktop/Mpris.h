#pragma once
// The desktop's media controls and media keys (MPRIS 2 on the session bus). Every command is
// answered at once and runs afterwards, on the window's thread, through the player's own
// commands (PlayerControl.h), inside the same guard as its button, so it shows the same boxes
// without holding the caller. Properties are read from the player's state, and changes are
// announced when the player says its state changed, never from a timer of our own.

#include "PlayerControl.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class QTimer;

// The bus's context of a call (its sender, its reply) is kept on this object, not on its adaptors.
class Mpris : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static const QString kServiceName;     // org.mpris.MediaPlayer2.tumblewick
    static const QString kObjectPath;      // /org/mpris/MediaPlayer2
    static const QString kPlayerInterface; // org.mpris.MediaPlayer2.Player

    // Offers the player on the bus. Without a bus, or when it refuses, nothing is offered,
    // nothing is shown (the reason goes to the tw.desktop log) and the result is nullptr. The
    // object belongs to the player's owner (the window).
    static Mpris *start(PlayerControl *player, QDBusConnection bus);
    ~Mpris() override;

    // The name owned on the bus: kServiceName, or a per-process name when another player of
    // ours holds it already; empty once withdrawn.
    QString serviceName() const { return m_service; }
    // The player is ending: the name is released before this returns, and the bus no longer
    // reaches the object. A call that was on its way already is answered with an error, so its
    // caller (a start through "Open with") opens the files itself.
    void withdraw();

    // org.mpris.MediaPlayer2
    void raiseWindow();

    // org.mpris.MediaPlayer2.Player: the commands. Each returns before it acts. While the window
    // takes no clicks (a modal box, or About holding it disabled), when it arrives or when it
    // comes to run, it is ignored as a click on the window would be. On an empty playlist a
    // command with nothing to act on (Next, Previous, Play with nothing paused) does nothing.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qint64 offsetUs);
    void setPosition(const QDBusObjectPath &track, qint64 positionUs);
    // A local file (song, playlist or folder) appended as "Open with" appends it. Unlike a
    // command it is never dropped: while the window takes no clicks it waits. The first row a
    // client's files add starts playing, unless a song an earlier file of the same client
    // started is still playing: one start of the program hands over its files one by one.
    // A URI that names no local file is answered with an error.
    void openUri(const QString &uri);

    // The state read through the properties.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const; // the volume bar, 0 to 1
    void setVolume(double volume);
    qint64 position() const; // microseconds into the loaded song
    bool shuffle() const;    // the random box
    void setShuffle(bool on);
    bool canGoNext() const; // false on an empty playlist; so is canGoPrevious
    bool canPlay() const;   // a row to play, or a song loaded

signals:
    void seeked(qint64 positionUs);

private:
    Mpris(PlayerControl *player, QDBusConnection bus);
    // Queues the action to run once the caller has its answer.
    template <class F>
    void later(F &&action);
    QDBusObjectPath trackId() const;
    // Announces what changed since the last call.
    void refresh();
    // Appends the files OpenUri queued, in order, once the window takes clicks.
    void openQueued();

    PlayerControl *m_player;
    QDBusConnection m_bus;
    QString m_service;
    bool m_withdrawn = false;

    // What the desktop was last told.
    PlayerState m_seen;
    bool m_seenCanGo = false;
    bool m_seenCanPlay = false;

    struct Open {
        QByteArray file;
        QString client;
    };
    QList<Open> m_opens;
    bool m_opening = false;
    QTimer *m_openRetry = nullptr;
    // The client whose file started the song last, and that song.
    QString m_openedBy;
    quint64 m_openedSong = 0;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    explicit MprisRootAdaptor(Mpris *mpris);
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Tumblewick"); }
    QString desktopEntry() const { return QStringLiteral("tumblewick"); }
    QStringList uriSchemes() const { return {QStringLiteral("file")}; }
    QStringList mimeTypes() const;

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
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoNext)
    Q_PROPERTY(bool CanPlay READ canPlay)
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
    bool canGoNext() const { return m_mpris->canGoNext(); }
    bool canPlay() const { return m_mpris->canPlay(); }

public slots:
    void Play() { m_mpris->play(); }
    void Pause() { m_mpris->pause(); }
    void PlayPause() { m_mpris->playPause(); }
    void Stop() { m_mpris->stop(); }
    void Next() { m_mpris->next(); }
    void Previous() { m_mpris->previous(); }
    void Seek(qlonglong Offset) { m_mpris->seek(Offset); }
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) { m_mpris->setPosition(TrackId, Position); }
    void OpenUri(const QString &Uri) { m_mpris->openUri(Uri); }

signals:
    void Seeked(qlonglong Position);

private:
    Mpris *m_mpris;
};
