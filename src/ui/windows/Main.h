#pragma once
// The main window: playlist, transport, bars, read-outs, and the playback state beside it.
// Its controls are public: the tool windows reach the playlist and the queue flag directly.

#include "Dialogs.h"
#include "PlayerControl.h"
#include "audio.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>

class ListBox;
class PathList;
class TextList;
class ScrollBar;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QUrl;
class QToolButton;

// Playback state, module-level as the rest of the program expects.
extern AudioHandle songStream; // the stream loaded for playing; 0 = none
extern int currentSong;        // playlist row of the current song; not kept in range
extern bool stoppedByUser;     // suppresses the automatic advance
extern bool seeking;           // the user is scrolling the position bar

class TForm1 : public QMainWindow, public PlayerControl {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    bool randomPlay = false;
    bool queueActive = false;
    // Bytes of the loaded song per unit of scbTrackBar: 1 for every song whose length fits the
    // bar's int range, larger (a multiple of 4) for longer ones. Set by playSong.
    qint64 trackBarBytesPerUnit = 1;

    // Controls (strips, read-outs, buttons, bars, lists).
    QFrame *Panel1, *Panel2, *Panel3, *Panel4;
    QLabel *pnlDisplay, *vol, *pntimego, *pntotaltime, *display_delay;
    QLabel *Label1, *Label2, *Label4, *Label5;
    QToolButton *btnPlay, *btnPause, *btnStop, *btnPrevious, *btnNext, *btnOpen;
    QToolButton *btnAdd, *btnRemove, *btnPLOpen, *btnPLSave;
    QPushButton *Button1; // "Clear Playlist"
    ScrollBar *scbTrackBar, *sbcVolume, *sbdelay;
    QCheckBox *CheckBox1;
    ListBox *lbPlaylist;  // titles, visible
    PathList *lbPathSong; // paths as written, never shown

    QMenuBar *MainMenu1;
    QMenu *About1;
    QAction *AboutTumblewick1;
    QTimer *tTrackTimer, *tplaynext, *what;
    FileDialog OpenDLGSong, OpendlgSong1, SavePlaylist, OpenDLGPlaylist;

    // Creation and destruction.
    void FormCreate();
    void FormDestroy();

    // Song start.
    void playSong(int index);
    void paintMarker(int index);
    void showTotalTime(int index);

    // Transport.
    void playSelected();
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    void btnPreviousClick();
    void btnNextClick();
    void btnOpenClick();
    void lbPlaylistDblClick();

    // Advance, bars, keys.
    void tplaynextTimer();
    void CheckBox1Click();
    void tTrackTimerTimer();
    void scbTrackBarChange();
    // Tells assistive technology to read the position bar as time.
    void readPositionAsTime();
    void scbTrackBarScroll(int code, int position);
    void sbcVolumeScroll(int code, int position);
    void sbdelayScroll(int code, int position);
    void whatTimer();
    void lbPlaylistKeyDown(int key, Qt::KeyboardModifiers shift);

    // Playlist.
    void addSong(const QString &path);
    void addSongs();
    void removeSong();
    int findTitle(const QString &text) const;
    void btnAddClick();
    void btnRemoveClick();
    void Button1Click();
    void loadPlaylist(const QString &path);
    void loadPlaylist(const QByteArray &file); // the file's name as this system's bytes
    void writePlaylist(const QString &path);
    void btnPLSaveClick();
    void btnPLOpenClick();
    void loadDefaultPlaylist();
    void offerDefaultPlaylist(const QByteArray &file);
    // Appends songs as Add does: titles from the file names, the selection left alone.
    void appendSongs(const QStringList &paths);
    // The same for names given as this system's bytes: a name that is not UTF-8 keeps its bytes.
    void appendSongFiles(const QByteArrayList &files);
    // Files and folders dropped on the playlist (MainDrop.cpp).
    void lbPlaylistDragDrop(const QList<QUrl> &urls);

    // Menu.
    void AboutTumblewick1Click();
    // Disabling the window for the About box takes its focus away; About gives it back here.
    QPointer<QWidget> focusBeforeAbout;

    // The player's commands and state for the buttons, bars and desktop services
    // (PlayerControl.h; MainControl.cpp, openFiles in OpenWith.cpp).
    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void playFromDesktop() override;
    void seekTo(qint64 positionUs) override;
    void setVolume(int level) override;
    void setDelay(int seconds) override;
    void setRandom(bool on) override;
    bool openFiles(const QByteArrayList &files, bool play) override;
    PlayerState playerState() const override;
    qint64 positionUs() const override;
    bool takesCommands() const override;
    void raiseWindow() override;
    QMetaObject::Connection onStateChanged(QObject *context, std::function<void()> notify) override;
    QObject *owner() override { return this; }

signals:
    void closed(); // the user closed the main window: the run ends
    // playSong opened and started a song; title and path are those of its row at that moment.
    void songStarted(const QString &title, const QString &path);
    // playerState() is no longer what it was when this was last emitted.
    void stateChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    // While the advance waits between songs: user input first ends the wait.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void connectHandlers();
    void setUpDropTarget(); // MainDrop.cpp

    // Auto-advance (MainAdvance.cpp).
    void advance();
    // Audio thread: a playing stream has ended; runs the advance at once on the window's thread.
    static void songEnded(AudioHandle handle, void *context);
    void advanceAfterDelay();
    void endWait(); // the wait between songs is over, by its timer or by the user's input
    // What is left of the wait by the audio layer's clock; false when it cannot tell (a song
    // stopped otherwise than by its end), and the wait then runs the whole delay from its start.
    bool waitLeftMs(int &ms) const;
    void armWait(int ms);
    // Every command that starts or stops a song lets the advance try rows that failed before.
    void userTookOver();
    QTimer *m_advanceDelay = nullptr; // the wait between songs; single-shot, at most one
    int m_waitSeconds = 0;            // the delay the running wait was started with
    QSet<int> m_failedRows;           // rows the advance could not start since the last start

    // The player's state (MainControl.cpp).
    // Runs a handler inside the guard, then tells what it changed.
    void handle(const std::function<void()> &handler);
    void checkState(); // emits stateChanged when playerState() differs from the last one told
    void noteSongStart(const QString &title, const QByteArray &file); // playSong's start, for the state
    struct StartedSong {
        quint64 number = 0;
        AudioHandle stream = 0;
        QString title;
        QByteArray file;
        qint64 lengthUs = -1;
    } m_started;
    quint64 m_seeks = 0;
    PlayerState m_toldState;
};

// Length in whole seconds (halves to even); negative when the file cannot be opened.
int songSeconds(const QString &path);
int songSeconds(const QByteArray &file); // the file's name as this system's bytes
// Seconds rounded to the nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4); clamped to
// int, NaN to INT_MIN.
int wholeSeconds(double seconds);
// "m:ss"; "--:--" for a negative number of seconds.
QString formatTime(int seconds);
