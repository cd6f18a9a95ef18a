#include "Main.h"

#include "Accessible.h"
#include "AudioStart.h"
#include "Look.h"
#include "MediaKeys.h"
#include "MenuKey.h"
#include "Fonts.h"
#include "Guard.h"
#include "ListBox.h"
#include "PlaylistDelegate.h"
#include "ReadOut.h"
#include "ScrollBar.h"
#include "SpeedButton.h"
#include "ToolWindow.h"
#include "Windows.h"
#include "pathlist.h"
#include "textlist.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

TForm1 *Form1 = nullptr;

// The pictures live in this static library; naming the resource keeps the linker from
// dropping it.
static void initMainResources()
{
    Q_INIT_RESOURCE(main);
    Q_INIT_RESOURCE(scaled);
}

namespace {

constexpr int kClientWidth = 387;
constexpr int kClientHeight = 471;

// A strip of the client area: a panel.
QFrame *strip(QWidget *parent, int x, int y, int w, int h)
{
    return Look::raisedPanel(parent, QRect(x, y, w, h));
}

// Client coordinates are turned into the strip's own.
void place(QWidget *w, QFrame *on, int x, int y, int width, int height)
{
    w->setGeometry(x - on->x(), y - on->y(), width, height);
}

// Black panel, centred lime text in Arial, double lowered bevel; named by its caption.
QLabel *readOut(QFrame *on, int x, int y, int w, int h, const QString &caption)
{
    auto *l = new ReadOut(on);
    l->setAccessibleName(caption);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(2);
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::PlainText);
    l->setFont(windowFont(QStringLiteral("Arial"), 8));
    l->setAutoFillBackground(true);
    Look::limeOnBlack(l);
    place(l, on, x, y, w, h);
    return l;
}

QLabel *label(QFrame *on, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, on);
    l->setTextFormat(Qt::PlainText);
    l->adjustSize();
    l->move(x - on->x(), y - on->y());
    return l;
}

// Read by Qt's own PNG reader: with format detection on, every image plugin is loaded and
// asked first.
QPixmap png(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon picture(const QString &name)
{
    QIcon icon(png(QStringLiteral(":/main/%1.png").arg(name)));
    // Drawn for 1.5x and 2x desktops, and read only where a screen scales: a 16 px picture
    // blown up is blocky at 2x and uneven at 1.5x.
    if (qApp->devicePixelRatio() > 1) {
        for (int size : {24, 32})
            icon.addPixmap(png(QStringLiteral(":/scaled/%1%2.png").arg(name).arg(size)));
    }
    return icon;
}

QToolButton *speedButton(QFrame *on, const QString &name, int x, int y, const QString &accessibleName)
{
    auto *b = new SpeedButton(picture(name), on);
    b->setAccessibleName(accessibleName);
    place(b, on, x, y, 16, 16);
    return b;
}

ScrollBar *bar(QFrame *on, int x, int y, int w, int h, int max, int value, int small, int large,
               const QString &name)
{
    auto *s = new ScrollBar(on);
    s->setAccessibleName(name);
    s->setOrientation(Qt::Horizontal);
    s->setFocusPolicy(Qt::StrongFocus);
    s->setRange(0, max);
    s->setValue(value);
    s->setSingleStep(small);
    s->setPageStep(large);
    place(s, on, x, y, w, h);
    return s;
}

QTimer *timer(QObject *parent, int ms)
{
    auto *t = new QTimer(parent);
    t->setInterval(ms);
    return t;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                              | Qt::WindowCloseButtonHint),
      player(new Player(this)), randomPlay(player->randomPlay)
{
    Form1 = this; // reachable before its own creation work
    // A new main window is a new player: the playback state begins afresh.
    player->setView(this);

    initMainResources();
    installAccessibility();
    registerWindowFonts();
    setWindowTitle(QStringLiteral("Tumblewick"));
    // Window managers and taskbars that show the icon name show the application title alone.
    setWindowIconText(applicationTitle());
    // Pictures as PNG: Qt reads them itself, where SVG would load a module and two plugins.
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(png(QStringLiteral(":/main/tumblewick%1.png").arg(size)));
    setWindowIcon(icon);
    setFont(windowFont(QStringLiteral("Tahoma"), 8));

    auto *client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    Panel1 = strip(client, 0, 0, 387, 60);
    Panel2 = strip(client, 0, 60, 387, 32);
    Panel4 = strip(client, 0, 92, 387, 29);
    Panel3 = strip(client, 0, 121, 387, 350);

    pnlDisplay = readOut(Panel1, 6, 6, 375, 23, QStringLiteral("Now playing"));
    btnPlay = speedButton(Panel1, QStringLiteral("play"), 4, 35, QStringLiteral("Play"));
    btnPause = speedButton(Panel1, QStringLiteral("pause"), 38, 35, QStringLiteral("Pause"));
    btnStop = speedButton(Panel1, QStringLiteral("stop"), 74, 35, QStringLiteral("Stop"));
    btnPrevious = speedButton(Panel1, QStringLiteral("previous"), 118, 35, QStringLiteral("Previous"));
    btnNext = speedButton(Panel1, QStringLiteral("next"), 145, 35, QStringLiteral("Next"));
    btnOpen = speedButton(Panel1, QStringLiteral("open"), 200, 35, QStringLiteral("Open song"));
    Label1 = label(Panel1, QStringLiteral("Volume:"), 245, 37);
    vol = readOut(Panel1, 287, 32, 92, 23, QStringLiteral("Volume"));

    scbTrackBar = bar(Panel2, 4, 66, 212, 9, 100, 0, 5, 1, QStringLiteral("Position"));
    sbcVolume = bar(Panel2, 281, 66, 98, 9, 100, 100, 1, 1, QStringLiteral("Volume"));

    Label4 = label(Panel4, QStringLiteral("Time :"), 4, 98);
    pntimego = readOut(Panel4, 37, 94, 100, 23, QStringLiteral("Time"));
    Label5 = label(Panel4, QStringLiteral("Total time:"), 223, 98);
    pntotaltime = readOut(Panel4, 279, 94, 100, 23, QStringLiteral("Total time"));

    lbPlaylist = new ListBox(Panel3);
    lbPlaylist->showItems(&player->playlist());
    lbPlaylist->setLimeOnBlack(QStringLiteral("Tahoma"), 8);
    lbPlaylist->setItemDelegate(new PlaylistDelegate(lbPlaylist, [] {
        const std::uint32_t state = BASS_ChannelIsActive(songStream);
        return state == BASS_ACTIVE_PLAYING || state == BASS_ACTIVE_PAUSED ? currentSong : -1;
    }));
    place(lbPlaylist, Panel3, 4, 127, 375, 283);
    lbPlaylist->setAccessibleName(QStringLiteral("Playlist"));
    lbPathSong = &player->playlist().paths();

    btnAdd = speedButton(Panel3, QStringLiteral("add"), 4, 416, QStringLiteral("Add songs"));
    btnRemove = speedButton(Panel3, QStringLiteral("remove"), 33, 416, QStringLiteral("Remove song"));
    Button1 = new QPushButton(QStringLiteral("Clear Playlist"), Panel3);
    Button1->setAutoDefault(true); // Enter clicks it when it has the focus, as Space does
    place(Button1, Panel3, 74, 416, 92, 23);
    btnPLOpen = speedButton(Panel3, QStringLiteral("plopen"), 202, 416, QStringLiteral("Open playlist"));
    btnPLSave = speedButton(Panel3, QStringLiteral("plsave"), 229, 416, QStringLiteral("Save playlist"));
    Label2 = label(Panel3, QStringLiteral("Delay:"), 262, 416);
    display_delay = readOut(Panel3, 299, 412, 80, 22, QStringLiteral("Delay"));
    sbdelay = bar(Panel3, 299, 438, 80, 7, Player::kMaxDelaySeconds, 0, 1, 1, QStringLiteral("Delay"));
    CheckBox1 = new QCheckBox(QStringLiteral("Random Song from playlist!"), Panel3);
    place(CheckBox1, Panel3, 6, 445, 171, 17);

    // The menu belongs in the window, above the fixed client area; asking the desktop for a
    // global menu bar would also block the start on a session-bus round trip.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    MainMenu1 = menuBar();
    About1 = MainMenu1->addMenu(QStringLiteral("Menu"));
    AboutTumblewick1 = About1->addAction(QStringLiteral("About Tumblewick"));
    installMenuKey(MainMenu1);

    tTrackTimer = timer(this, 500);
    tplaynext = timer(this, 500);
    what = timer(this, 100);

    OpenDLGSong.mode = FileDialog::Mode::OpenOne;
    OpenDLGSong.filter = QStringLiteral("MP3 Songs|*mp3");
    OpendlgSong1.mode = FileDialog::Mode::OpenMany;
    OpendlgSong1.filter = QStringLiteral("MP3 Songs|*mp3");
    SavePlaylist.mode = FileDialog::Mode::Save;
    SavePlaylist.filter = QStringLiteral("Winamp Playlist|*m3u");
    SavePlaylist.fileName = QStringLiteral("default.m3u");
    SavePlaylist.defaultExt = QStringLiteral("*m3u");
    OpenDLGPlaylist.mode = FileDialog::Mode::OpenOne;
    OpenDLGPlaylist.filter = QStringLiteral("Winamp Playlist|*m3u");

    setTabOrder(lbPlaylist, sbdelay);
    setTabOrder(sbdelay, CheckBox1);
    setTabOrder(CheckBox1, scbTrackBar);
    setTabOrder(scbTrackBar, sbcVolume);
    setTabOrder(sbcVolume, Button1);
    setTabOrder(Button1, lbPlaylist);
    lbPlaylist->setFocus();

    // Fixed border: the window keeps exactly the menu bar plus the fixed client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(402, 192);

    connectHandlers();
    setUpDropTarget();
    readPositionAsTime();
    startTimers();

    guarded(this, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    guarded(this, [this] { FormDestroy(); });
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::connectHandlers()
{
    // Every handler runs inside the guard, so an escaped error is shown and the next event runs;
    // then whoever follows the player's state hears what it changed.
    PlayerControl *commands = &control();
    connect(btnPlay, &QAbstractButton::clicked, this, [commands] { commands->play(); });
    connect(btnPause, &QAbstractButton::clicked, this, [commands] { commands->pause(); });
    connect(btnStop, &QAbstractButton::clicked, this, [commands] { commands->stop(); });
    connect(btnPrevious, &QAbstractButton::clicked, this, [commands] { commands->previous(); });
    connect(btnNext, &QAbstractButton::clicked, this, [commands] { commands->next(); });
    installMediaKeys(this, [commands] { return commands; });
    // A screen reader gives the same commands, by the same names.
    pressDoes(btnPlay, [commands] { commands->play(); });
    pressDoes(btnPause, [commands] { commands->pause(); });
    pressDoes(btnStop, [commands] { commands->stop(); });
    pressDoes(btnPrevious, [commands] { commands->previous(); });
    pressDoes(btnNext, [commands] { commands->next(); });
    valueDoes(scbTrackBar, [commands](int seconds) { commands->seekTo(qint64(seconds) * 1000000); });
    valueDoes(sbcVolume, [commands](int level) { commands->setVolume(level); });
    valueDoes(sbdelay, [commands](int seconds) { commands->setDelay(seconds); });
    auto onClick = [this](QAbstractButton *button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { handle([this, handler] { (this->*handler)(); }); });
    };
    onClick(btnOpen, &TForm1::btnOpenClick);
    onClick(btnAdd, &TForm1::btnAddClick);
    onClick(btnRemove, &TForm1::btnRemoveClick);
    onClick(Button1, &TForm1::Button1Click);
    onClick(btnPLOpen, &TForm1::btnPLOpenClick);
    onClick(btnPLSave, &TForm1::btnPLSaveClick);
    onClick(CheckBox1, &TForm1::CheckBox1Click);
    // A song that starts is news for a listener as well as for the eye.
    connect(player, &Player::songStarted, this, &TForm1::songStarted);
    connect(this, &TForm1::songStarted, this, [this] {
        tellNewName(this); // the caption names the song
        announce(this, windowTitle()); // where the focus is, whatever it is on
        tellNewText(pnlDisplay);
    });

    auto onScroll = [this](ScrollBar *bar, void (TForm1::*handler)(int, int)) {
        connect(bar, &ScrollBar::scrolled, this, [this, handler](int code, int position) {
            handle([&] { (this->*handler)(code, position); });
        });
    };
    onScroll(scbTrackBar, &TForm1::scbTrackBarScroll);
    onScroll(sbcVolume, &TForm1::sbcVolumeScroll);
    onScroll(sbdelay, &TForm1::sbdelayScroll);
    connect(scbTrackBar, &ScrollBar::changed, this, [this] { handle([this] { scbTrackBarChange(); }); });

    connect(lbPlaylist, &ListBox::dblClicked, this, [this] { handle([this] { lbPlaylistDblClick(); }); });
    connect(lbPlaylist, &ListBox::keyDown, this, [this](int key, Qt::KeyboardModifiers shift) {
        handle([&] { lbPlaylistKeyDown(key, shift); });
    });

    connect(AboutTumblewick1, &QAction::triggered, this, [this] { handle([this] { AboutTumblewick1Click(); }); });

    connect(tTrackTimer, &QTimer::timeout, this,
            [this] { runTick(tTrackTimer, [this] { handle([this] { tTrackTimerTimer(); }); }); });
    connect(tplaynext, &QTimer::timeout, this,
            [this] { runTick(tplaynext, [this] { handle([this] { tplaynextTimer(); }); }); });
    connect(what, &QTimer::timeout, this,
            [this] { runTick(what, [this] { guarded(this, [this] { whatTimer(); }); }); });

    // The bars hold the core's volume and delay: wherever a bar is moved from, the core follows
    // (the read-outs, by their scroll handlers, trail one event behind).
    connect(sbcVolume, &ScrollBar::changed, this, [this] {
        player->setVolume(sbcVolume->value());
        player->checkState();
    });
    connect(sbdelay, &ScrollBar::changed, this, [this] {
        player->setDelay(sbdelay->value());
        player->checkState();
    });
    connect(CheckBox1, &QAbstractButton::toggled, player, &Player::checkState);
    commands->onStateChanged(this, [this] { wakeTimers(); }); // a song, the rows or a seek changed
}

void TForm1::FormCreate()
{
    randomPlay = false;
    stoppedByUser = true;
    player->listenForSongEnds();
    if (!finishAudioStart())
        dialogs().showMessage(this, QStringLiteral("Initializarea audio nereusita"));
    vol->setText(QString::number(sbcVolume->value()));
    display_delay->setText(QStringLiteral("0"));
    loadDefaultPlaylist();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // While About is shown the main window takes nothing, its close button included.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    emit closed();
}

void TForm1::FormDestroy()
{
    BASS_Free();
    player->stopListening();
}
