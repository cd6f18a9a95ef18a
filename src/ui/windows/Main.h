#pragma once
// The main window: it shows the player (player.h) and turns its controls' clicks, keys and bar
// moves into the player's commands. Its controls are public, for the tests.

#include "Dialogs.h"
#include "PlayerControl.h"
#include "audio.h"
#include "player.h"

#include <QElapsedTimer>
#include <QHash>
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

class TForm1 : public QMainWindow, private PlayerView {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The player this window shows; the tool windows reach the playlist and queue through it.
    Player *const player;
    bool &randomPlay; // the player's
    bool queueActive() const { return player->queueActive(); }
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
    ListBox *lbPlaylist;        // the player's playlist, shown by title
    const PathList *lbPathSong; // the same rows' paths as written, never shown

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
    void paintMarker(int index) override;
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

    // The player's commands and state, as the buttons, bars and desktop services give and read
    // them (PlayerControl.h); the core implements them.
    PlayerControl &control() { return player->control(); }

signals:
    void closed(); // the user closed the main window: the run ends
    // playSong opened and started a song; title and path are those of its row at that moment.
    void songStarted(const QString &title, const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    // While the advance waits between songs: the user's first command ends the wait.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void connectHandlers();
    void setUpDropTarget(); // MainDrop.cpp

    // What the player asks of its window (PlayerView).
    int selectedRow() const override;
    void selectRow(int row) override;
    bool boxOpen() const override;
    void showMessage(const QString &text) override;
    void showTotalText(const QString &text) override;
    void showSong(const QString &title, std::uint64_t lengthBytes) override;
    void repaintRows() override;
    void waitBegins() override;
    void runStep(const std::function<void()> &step) override;
    // What the desktop's services' commands ask of the window (MainControl.cpp).
    void showVolume(int level) override;
    void showDelay(int seconds) override;
    void showRandom(bool on) override;
    std::uint64_t leavePositionBar(std::uint64_t bytes) override;
    bool takesCommands() const override;
    void raiseWindow() override;
    QObject *owner() override { return this; }

    // Runs a handler inside the guard, then tells what it changed.
    void handle(const std::function<void()> &handler);

    // The timers' sleep (MainTimers.cpp). All on the window thread.
    void startTimers();
    // Runs one tick of a timer, then lets the timer sleep if nothing it shows can change alone.
    void runTick(QTimer *timer, const std::function<void()> &tick);
    bool mayChangeAlone(const QTimer *timer) const;
    void wakeTimers(); // after anything that may change what a sleeping timer shows
    QElapsedTimer m_timersStarted;
    QHash<QTimer *, int> m_restingPeriods; // the sleeping timers, each with its period
    bool m_inTick = false;
};

