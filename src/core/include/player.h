#pragma once
// The player: the playback state, the song start, the transport commands and the automatic
// advance with its delay, over the playlist and the play queue it owns. It knows no widget:
// whoever shows it implements PlayerView and turns clicks, keys and bar moves into the commands
// here. A command that reads a row that does not exist throws ListIndexError and leaves the
// state it reached; the view's runStep shows it.
//
// Every function runs on the window thread (songEnded, private, excepted). Each may block as
// long as opening a song file takes (songSeconds and the stream's open), and a command for as
// long as a box it shows is open.

#include "audio.h"
#include "playlistmodel.h"
#include "playqueue.h"

#include <QObject>
#include <QSet>

#include <cstdint>
#include <functional>

class PlayerCommands;
class PlayerControl;
class QTimer;

// Playback state, module-level as the rest of the program expects.
extern AudioHandle songStream; // the stream loaded for playing; 0 = none
extern int currentSong;        // playlist row of the current song; not kept in range
extern bool stoppedByUser;     // suppresses the automatic advance
extern bool seeking;           // the user is scrolling the position bar

// What the player needs of whoever shows it.
class PlayerView {
public:
    virtual int selectedRow() const = 0; // the playlist's selected row, -1 when none
    // Selects row in the playlist (fires none of the list's events) and scrolls it into view.
    virtual void selectRow(int row) = 0;
    virtual bool boxOpen() const = 0;     // a box of the program waits for the user's answer
    virtual void showMessage(const QString &text) = 0; // the simple box; returns once answered
    virtual void showTotalText(const QString &text) = 0; // the total-time read-out
    // A song started: its title for the caption and read-outs, its length for the position bar.
    virtual void showSong(const QString &title, std::uint64_t lengthBytes) = 0;
    virtual void paintMarker(int row) = 0; // row exists
    virtual void repaintRows() = 0;
    // The wait between songs has begun: the view hands the user's first command to
    // endWaitForInput until the player no longer waits.
    virtual void waitBegins() = 0;
    // Runs a step as a handler of the view runs: an error it throws is shown, in the box of the
    // control that gave it, and ends it. The player's own steps (a tick, the end of the wait)
    // and the commands of the desktop's services go through here.
    virtual void runStep(const std::function<void()> &step) = 0;

    // ---- For the commands of the desktop's services (PlayerControl).
    // The volume, delay and random settings changed by such a command: the controls show them
    // as if the user had set them there.
    virtual void showVolume(int level) = 0;
    virtual void showDelay(int seconds) = 0;
    virtual void showRandom(bool on) = 0;
    // The position bar is left at the place nearest to bytes into the loaded song, at or before
    // it and within the bar; returns that place in bytes, where the song then moves.
    virtual std::uint64_t leavePositionBar(std::uint64_t bytes) = 0;
    // False while the view takes no clicks: a box is open, or it is held disabled.
    virtual bool takesCommands() const = 0;
    virtual void raiseWindow() = 0; // out of its minimised state, shown, raised and active
    virtual QObject *owner() = 0;    // the services offered go when it goes

protected:
    ~PlayerView() = default;
};

// The song started last, for the desktop's services.
struct StartedSong {
    quint64 number = 0; // counts starts
    AudioHandle stream = 0;
    QString title;
    QByteArray file;
    qint64 lengthUs = -1;
};

class Player : public QObject {
    Q_OBJECT
public:
    // A new player is a new start: the playback state begins afresh.
    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    // Set before any command or tick; the view answers every one of them.
    void setView(PlayerView *view) { m_view = view; }
    // The commands and state the desktop's services use; they run through the view's runStep.
    PlayerControl &control();
    // Tells the listeners of control() when its state is no longer what they heard last.
    void checkState();

    PlaylistModel &playlist() { return m_playlist; }
    const PlaylistModel &playlist() const { return m_playlist; }
    PlayQueue &queue() { return m_queue; }
    const PlayQueue &queue() const { return m_queue; }

    bool randomPlay = false;
    // The queue goes first: true exactly while it holds a title.
    bool queueActive() const { return m_queue.active(); }

    // Song start.
    void playSong(int index);
    void showTotalTime(int index);

    // Transport, as the buttons give it.
    void playSelected();
    void play();
    void pause();
    void stop();
    void next();
    void previous();
    // A song chosen to open: appended, selected and started (the advance is left as it was).
    void openSong(const QString &path);
    void toggleRandom(); // the random box's click
    // Selects row in the playlist's view, as Jump does; -1 clears the selection.
    void selectRow(int row) { m_view->selectRow(row); }

    // The volume and delay bars' settings. The audio output's level follows the volume.
    static constexpr int kMaxDelaySeconds = 10;
    int volume() const { return m_volume; }
    void setVolume(int level); // held to 0..100
    int delay() const { return m_delay; }
    void setDelay(int seconds); // held to 0..kMaxDelaySeconds
    // The position bar let go at bytes into the loaded song: the song moves there.
    void seekToBytes(std::uint64_t bytes);
    quint64 seeks() const { return m_seeks; } // counts those moves

    // Files as this system's bytes, appended as a drop appends them: songs in order, a folder's
    // songs by name, a playlist's rows at its place (its I/O error ends the batch there).
    void appendDropped(const QByteArrayList &files);
    // The playlist file's rows appended; a file without the header shows its box instead.
    // Throws IoError when the file cannot be read.
    void loadPlaylist(const QByteArray &file);

    // The automatic advance: one poll of the stream (the 500 ms tick, and the news of a song's
    // end). With a delay it starts the wait and returns; the wait ends by its time or by
    // endWaitForInput.
    void tick();
    bool waiting() const;
    // Input that may act on what the advance changes arrived during the wait: the next song
    // starts now, and the input acts on it.
    void endWaitForInput();
    // Every command that starts or stops a song lets the advance try rows that failed before.
    void userTookOver() { m_failedRows.clear(); }
    // Listens for the end of each song from the audio layer; stopListening before the output goes.
    void listenForSongEnds();
    void stopListening();

    const StartedSong &started() const { return m_started; }

signals:
    // playSong opened and started a song; title and path are those of its row at that moment.
    void songStarted(const QString &title, const QString &path);

private:
    void advance();
    void advanceAfterDelay();
    void endWait();
    bool waitLeftMs(int &ms) const;
    void armWait(int ms);
    void noteSongStart(const QString &title, const QByteArray &file);
    // Audio thread: a playing stream has ended; the advance runs at once on the window's thread.
    static void songEnded(AudioHandle handle, void *context);

    PlayerView *m_view = nullptr;
    PlaylistModel m_playlist;
    PlayQueue m_queue;
    QTimer *m_advanceDelay = nullptr; // the wait between songs; single-shot, at most one
    int m_waitSeconds = 0;            // the delay the running wait was started with
    QSet<int> m_failedRows;           // rows the advance could not start since the last start
    StartedSong m_started;
    bool m_listening = false;
    int m_volume = 100;
    int m_delay = 0;
    quint64 m_seeks = 0;
    PlayerCommands *m_control = nullptr;
};

// Length in whole seconds (halves to even); negative when the file cannot be opened.
// Safe from any thread.
int songSeconds(const QString &path);
int songSeconds(const QByteArray &file); // the file's name as this system's bytes
// Seconds rounded to the nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4); clamped to
// int, NaN to INT_MIN.
int wholeSeconds(double seconds);
// "m:ss"; "--:--" for a negative number of seconds.
QString formatTime(int seconds);
