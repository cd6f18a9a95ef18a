// Start-up of the main window: its controls, initial values, timers, dialogs, focus, the audio
// output's start and release, and the guard every handler runs in.

#include "Windows4.h"

#include "AudioStart.h"
#include "Guard.h"
#include "ScrollBar.h"
#include "errors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Place of a control measured from the client area's corner, so neither the menu bar's height nor
// the panels a control is nested in change the numbers. The control must be a descendant of the
// central widget.
QRect inClient(QWidget *w)
{
    return QRect(w->mapTo(Form1->centralWidget(), QPoint(0, 0)), w->size());
}

// Restores the test environment's audio driver however the test ends.
struct AudioDriver {
    // The member initialiser reads the old value before the body overwrites it. An object of this
    // type must be declared before the Windows4 it is meant for, so the driver is set when the
    // output opens and put back after the window is gone.
    explicit AudioDriver(const char *name) : m_old(qgetenv("SDL_AUDIODRIVER"))
    {
        qputenv("SDL_AUDIODRIVER", name);
    }
    ~AudioDriver() { qputenv("SDL_AUDIODRIVER", m_old); }
    QByteArray m_old;
};

} // namespace

// Each test builds its own Windows4, which sets up the windows behind globals such as Form1 and
// records message boxes in boxes instead of leaving them to be clicked away. The tests then check
// widgets, the playback globals and that record. All of them run in one process, so environment
// changes must be undone and the output released before the next test starts.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void normalStart();
    void controlPlaces_data();
    void controlPlaces();
    void fixedBorderAndClientArea();
    void readOutLook();
    void barsMenuTimersDialogs();
    void focusStartsOnPlaylistAndTabCycles();
    void withoutSoundDevice();
    void deviceOpenedWhileWindowsAreBuilt_data();
    void deviceOpenedWhileWindowsAreBuilt();
    void audioReleasedWithTheWindow();
    void escapedErrorShownWithFullStopRule_data();
    void escapedErrorShownWithFullStopRule();
    void handlerErrorEndsOnlyThatHandler();
};

void TestStartup::normalStart()
{
    Windows4 w;
    QVERIFY(Form1 && AboutBox && Jump && Enq);
    QVERIFY(w.boxes.shown.isEmpty());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tumblewick"));
    QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
    QCOMPARE(Form1->display_delay->text(), QStringLiteral("0"));
    QVERIFY(Form1->pnlDisplay->text().isEmpty());
    QVERIFY(Form1->pntimego->text().isEmpty());
    QVERIFY(Form1->pntotaltime->text().isEmpty());
    QCOMPARE(Form1->scbTrackBar->value(), 0);
    QCOMPARE(Form1->scbTrackBar->minimum(), 0);
    QCOMPARE(Form1->scbTrackBar->maximum(), 100);
    QVERIFY(!Form1->CheckBox1->isChecked());
    QCOMPARE(Form1->CheckBox1->text(), QStringLiteral("Random Song from playlist!"));
    QCOMPARE(Form1->Button1->text(), QStringLiteral("Clear Playlist"));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Volume:"));
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Delay:"));
    QCOMPARE(Form1->Label4->text(), QStringLiteral("Time :"));
    QCOMPARE(Form1->Label5->text(), QStringLiteral("Total time:"));
    QCOMPARE(Form1->lbPlaylist->items().count(), 0);
    QCOMPARE(Form1->lbPathSong->count(), 0);

    QVERIFY(!Form1->randomPlay);
    QVERIFY(!Form1->queueActive());
    // Before anything is played the state reads as stopped by the user, with no seek under way and
    // handle 0, which stands for no stream.
    QVERIFY(stoppedByUser);
    QVERIFY(!seeking);
    QCOMPARE(songStream, AudioHandle(0));
    QCOMPARE(currentSong, 0);

    // Only the main window is shown.
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(!AboutBox->isVisible());
    QVERIFY(!Jump->isVisible());
    QVERIFY(!Enq->isVisible());
    QCOMPARE(Form1->pos(), QPoint(402, 192));
}

// Places are in client coordinates, not relative to a panel: lbPlaylist at y 127 lies 6 below the
// top of Panel3 at 121. The four panels stack without gaps, 60 + 32 + 29 + 350 = 471, the client
// height that fixedBorderAndClientArea() checks.
void TestStartup::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // The name serves both as the row's title and as the key by which controlPlaces() finds the
    // widget, so a new row needs an entry in that table too.
    auto row = [](const char *name, int x, int y, int w, int h) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(x, y, w, h);
    };
    row("Panel1", 0, 0, 387, 60);
    row("Panel2", 0, 60, 387, 32);
    row("Panel4", 0, 92, 387, 29);
    row("Panel3", 0, 121, 387, 350);
    row("pnlDisplay", 6, 6, 375, 23);
    row("btnPlay", 4, 35, 16, 16);
    row("btnPause", 38, 35, 16, 16);
    row("btnStop", 74, 35, 16, 16);
    row("btnPrevious", 118, 35, 16, 16);
    row("btnNext", 145, 35, 16, 16);
    row("btnOpen", 200, 35, 16, 16);
    row("vol", 287, 32, 92, 23);
    row("scbTrackBar", 4, 66, 212, 9);
    row("sbcVolume", 281, 66, 98, 9);
    row("pntimego", 37, 94, 100, 23);
    row("pntotaltime", 279, 94, 100, 23);
    row("lbPlaylist", 4, 127, 375, 283);
    row("btnAdd", 4, 416, 16, 16);
    row("btnRemove", 33, 416, 16, 16);
    row("Button1", 74, 416, 92, 23);
    row("btnPLOpen", 202, 416, 16, 16);
    row("btnPLSave", 229, 416, 16, 16);
    row("display_delay", 299, 412, 80, 22);
    row("sbdelay", 299, 438, 80, 7);
    row("CheckBox1", 6, 445, 171, 17);
}

void TestStartup::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    Windows4 w;
    const QHash<QString, QWidget *> controls = {
        {"Panel1", Form1->Panel1}, {"Panel2", Form1->Panel2}, {"Panel3", Form1->Panel3},
        {"Panel4", Form1->Panel4}, {"pnlDisplay", Form1->pnlDisplay}, {"btnPlay", Form1->btnPlay},
        {"btnPause", Form1->btnPause}, {"btnStop", Form1->btnStop},
        {"btnPrevious", Form1->btnPrevious}, {"btnNext", Form1->btnNext},
        {"btnOpen", Form1->btnOpen}, {"vol", Form1->vol}, {"scbTrackBar", Form1->scbTrackBar},
        {"sbcVolume", Form1->sbcVolume}, {"pntimego", Form1->pntimego},
        {"pntotaltime", Form1->pntotaltime}, {"lbPlaylist", Form1->lbPlaylist},
        {"btnAdd", Form1->btnAdd}, {"btnRemove", Form1->btnRemove}, {"Button1", Form1->Button1},
        {"btnPLOpen", Form1->btnPLOpen}, {"btnPLSave", Form1->btnPLSave},
        {"display_delay", Form1->display_delay}, {"sbdelay", Form1->sbdelay},
        {"CheckBox1", Form1->CheckBox1}};
    QWidget *control = controls.value(name);
    // A name missing from the table gives a null pointer, which stops the row here before it is
    // used.
    QVERIFY(control);
    QCOMPARE(inClient(control), place);
    // The window is not shown in this test. isVisibleTo() tells whether the control would appear
    // if Form1 were, so it catches a hidden control or parent panel.
    QVERIFY(control->isVisibleTo(Form1));
    // Only the picture buttons are tool buttons; for the other controls the cast gives null and
    // these checks are skipped. They must not take the focus, which keeps them out of the tab
    // cycle tested below.
    if (auto *button = qobject_cast<QToolButton *>(control)) {
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->icon().pixmap(16, 16).toImage().isNull());
    }
}

void TestStartup::fixedBorderAndClientArea()
{
    Windows4 w;
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // The client area lies right below the menu bar and ends with the window.
    const int menuHeight = Form1->menuBar()->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(Form1->centralWidget()->geometry(), QRect(0, menuHeight, 387, 471));
    QCOMPARE(Form1->size(), QSize(387, menuHeight + 471));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!Form1->windowIcon().isNull());
    // font() returns the family that was asked for, installed or not, so this alone does not show
    // which face is drawn.
    QCOMPARE(Form1->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(Form1->font().pointSize(), 8);
    // The face really used is Tahoma (from the Wine fonts), not a fontconfig stand-in.
    QCOMPARE(QFontInfo(Form1->Label1->font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(QFontInfo(Form1->lbPlaylist->font()).family(), QStringLiteral("Tahoma"));
}

void TestStartup::readOutLook()
{
    Windows4 w;
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    const QColor lime(0, 255, 0);
    for (QLabel *readOut : {Form1->pnlDisplay, Form1->vol, Form1->pntimego, Form1->pntotaltime,
                            Form1->display_delay}) {
        QCOMPARE(readOut->palette().color(QPalette::WindowText), lime);
        QCOMPARE(readOut->alignment(), Qt::AlignCenter);
        QCOMPARE(readOut->font().pointSize(), 8);
        // Black inside the bevel.
        const QImage shot = readOut->grab().toImage();
        // A point near the corner lies past the frame and away from the centred text, so it shows
        // the background.
        QCOMPARE(shot.pixelColor(3, 3), QColor(Qt::black));
    }
    // "100" is written in lime on the volume read-out.
    const QImage volume = Form1->vol->grab().toImage();
    // The edges of the letters are blended with the black behind them, so the search takes any
    // strongly green pixel with little red instead of asking for exact lime. It stops at the first
    // one found.
    bool limeSeen = false;
    for (int y = 0; y < volume.height() && !limeSeen; ++y)
        for (int x = 0; x < volume.width() && !limeSeen; ++x)
            limeSeen = volume.pixelColor(x, y).green() > 200 && volume.pixelColor(x, y).red() < 60;
    QVERIFY(limeSeen);
    QCOMPARE(Form1->lbPlaylist->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(Form1->lbPlaylist->palette().color(QPalette::Text), lime);
}

void TestStartup::barsMenuTimersDialogs()
{
    Windows4 w;
    // Expected settings of one bar: its maximum, start value, small step and large step. The
    // minimum is 0 for all three.
    struct Bar { ScrollBar *bar; int max, value, small, large; };
    for (const Bar &b : {Bar{Form1->scbTrackBar, 100, 0, 5, 1}, Bar{Form1->sbcVolume, 100, 100, 1, 1},
                         Bar{Form1->sbdelay, 10, 0, 1, 1}}) {
        QCOMPARE(b.bar->orientation(), Qt::Horizontal);
        QCOMPARE(b.bar->minimum(), 0);
        QCOMPARE(b.bar->maximum(), b.max);
        QCOMPARE(b.bar->value(), b.value);
        // On the track bar the small step of 5 is larger than the large step of 1; the two must
        // not be swapped.
        QCOMPARE(b.bar->singleStep(), b.small);
        QCOMPARE(b.bar->pageStep(), b.large);
    }

    QCOMPARE(Form1->About1->title(), QStringLiteral("Menu"));
    QCOMPARE(Form1->MainMenu1->actions(), QList<QAction *>{Form1->About1->menuAction()});
    QCOMPARE(Form1->About1->actions(), QList<QAction *>{Form1->AboutTumblewick1});
    QCOMPARE(Form1->AboutTumblewick1->text(), QStringLiteral("About Tumblewick"));

    QCOMPARE(Form1->tTrackTimer->interval(), 500);
    QCOMPARE(Form1->tplaynext->interval(), 500);
    QCOMPARE(Form1->what->interval(), 100);
    // The window has not been shown yet, so the timers must already be running when it is created.
    for (QTimer *t : {Form1->tTrackTimer, Form1->tplaynext, Form1->what})
        QVERIFY(t->isActive());

    // Only the settings are compared; no dialog is opened. One dialog picks a single song and
    // another picks many, though both use the same filter.
    QCOMPARE(Form1->OpenDLGSong.mode, FileDialog::Mode::OpenOne);
    QCOMPARE(Form1->OpenDLGSong.filter, QStringLiteral("MP3 Songs|*mp3"));
    QCOMPARE(Form1->OpendlgSong1.mode, FileDialog::Mode::OpenMany);
    QCOMPARE(Form1->OpendlgSong1.filter, QStringLiteral("MP3 Songs|*mp3"));
    QCOMPARE(Form1->SavePlaylist.mode, FileDialog::Mode::Save);
    QCOMPARE(Form1->SavePlaylist.filter, QStringLiteral("Winamp Playlist|*m3u"));
    QCOMPARE(Form1->SavePlaylist.fileName, QStringLiteral("default.m3u"));
    QCOMPARE(Form1->SavePlaylist.defaultExt, QStringLiteral("*m3u"));
    QCOMPARE(Form1->OpenDLGPlaylist.mode, FileDialog::Mode::OpenOne);
    QCOMPARE(Form1->OpenDLGPlaylist.filter, QStringLiteral("Winamp Playlist|*m3u"));
}

void TestStartup::focusStartsOnPlaylistAndTabCycles()
{
    Windows4 w;
    Form1->show();
    // focusWidget() is null while no window of the application is active, so the window is
    // activated and waited for before the focus is read.
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form1->lbPlaylist));

    // The list that has the focus at the start comes last, so six Tab presses go once round the
    // whole cycle and prove that it closes.
    const QList<QWidget *> cycle = {Form1->sbdelay, Form1->CheckBox1, Form1->scbTrackBar,
                                    Form1->sbcVolume, Form1->Button1, Form1->lbPlaylist};
    for (QWidget *expected : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void TestStartup::withoutSoundDevice()
{
    // Must come before the window: the driver name has to be in the environment when start-up
    // opens the output, and a name that SDL does not know makes that fail.
    AudioDriver noDevice("no_such_audio_driver");
    Windows4 w;
    // The failure is an ordinary message, not an error box, so errors() stays empty.
    QCOMPARE(w.boxes.messages(), QStringList{QStringLiteral("Initializarea audio nereusita")});
    QVERIFY(w.boxes.errors().isEmpty());
    // Start-up went on after the message.
    QCOMPARE(Form1->vol->text(), QStringLiteral("100"));
    QCOMPARE(Form1->display_delay->text(), QStringLiteral("0"));
    QVERIFY(stoppedByUser);

    // Every start reports the open failure, a good file included, and leaves the window as it was.
    Windows4::setPlaylist({QStringLiteral("cbr44s.mp3"), QStringLiteral("short1.mp3")},
                          {Windows4::fixture(QStringLiteral("cbr44s.mp3")),
                           Windows4::fixture(QStringLiteral("short1.mp3"))});
    // Drops the start-up message so that the record below holds only what the two starts report.
    w.boxes.clear();
    for (int row : {0, 1}) {
        currentSong = row;
        Form1->playSong(row);
        QCOMPARE(songStream, AudioHandle(0));
    }
    const QString failed = QStringLiteral("Eroare la deschiderea fisierului");
    // One message for each start: the second row must report again, not fail silently because the
    // first one did.
    QCOMPARE(w.boxes.messages(), (QStringList{failed, failed}));
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tumblewick"));
    QVERIFY(Form1->pnlDisplay->text().isEmpty());

    // Nothing advances behind the message.
    w.boxes.clear();
    // Long enough for at least two ticks of the 500 ms timers and several of the 100 ms one, so an
    // automatic move to the next song would show up as another message or a stream.
    QTest::qWait(1200);
    QVERIFY(w.boxes.shown.isEmpty());
    QCOMPARE(songStream, AudioHandle(0));
}

// The failing row must show that a failure on the thread still reaches the user through the main
// window.
void TestStartup::deviceOpenedWhileWindowsAreBuilt_data()
{
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("works");
    QTest::newRow("device") << QByteArray("dummy") << true;
    QTest::newRow("no device") << QByteArray("no_such_audio_driver") << false;
}

void TestStartup::deviceOpenedWhileWindowsAreBuilt()
{
    // As the program entry does it: the device is opened on a thread before the windows exist,
    // and the main window's creation takes the outcome.
    QFETCH(QByteArray, driver);
    QFETCH(bool, works);
    {
        // Set before beginAudioStart(), since the opening may begin as soon as that is called. The
        // inner block ends this object's life after the window's, so the environment is restored
        // before the second window is built.
        AudioDriver audio(driver.constData());
        PacedDevice::installForDriver(); // the start begins before Windows4 would choose it
        beginAudioStart();
        Windows4 w;
        QCOMPARE(w.boxes.messages(),
                 works ? QStringList() : QStringList{QStringLiteral("Initializarea audio nereusita")});
        QVERIFY(!Form1->isVisible());
        Windows4::setPlaylist({QStringLiteral("short1.mp3")},
                              {Windows4::fixture(QStringLiteral("short1.mp3"))});
        Form1->playSong(0);
        // Playing is the real proof: a stream exists exactly when the early start found a device.
        QCOMPARE(songStream != 0, works);
    }
    // The early start is used once: the next main window opens the device itself.
    Windows4 again;
    // In the "no device" row too there must be no message, because this window opens the output
    // with the test environment's own driver and does not reuse the failed outcome.
    QVERIFY(again.boxes.messages().isEmpty());
    Windows4::setPlaylist({QStringLiteral("short1.mp3")}, {Windows4::fixture(QStringLiteral("short1.mp3"))});
    Form1->playSong(0);
    QVERIFY(songStream != 0);
}

void TestStartup::audioReleasedWithTheWindow()
{
    // Kept outside the block so that the handle can still be asked about after the window is gone.
    AudioHandle stream = 0;
    {
        Windows4 w;
        Windows4::setPlaylist({QStringLiteral("cbr44s.mp3")},
                              {Windows4::fixture(QStringLiteral("cbr44s.mp3"))});
        Form1->playSong(0);
        stream = songStream;
        // Without this the check after the block would prove nothing, since a song that had never
        // played would read as stopped as well.
        QCOMPARE(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    }
    // FormDestroy released the output and the song with it.
    QCOMPARE(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    // BASS_Free() returns false when no output is initialised; true would mean the window had left
    // it open.
    QVERIFY(!BASS_Free()); // already released
}

// The rule compares the last character with '.', code 46, and adds a stop only when it sorts
// higher. So '1' (49) and 'd' (100) get one, while ')' (41), '!' (33) and '.' itself do not. The
// first row leaves message empty because the error supplies its own text.
void TestStartup::escapedErrorShownWithFullStopRule_data()
{
    QTest::addColumn<bool>("listIndex");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("list index: ends in ')', no stop") << true << QString()
                                                       << QStringLiteral("List index out of bounds (-1)");
    QTest::newRow("missing file: stop added") << false << QStringLiteral("File not found")
                                              << QStringLiteral("File not found.");
    QTest::newRow("already a stop") << false << QStringLiteral("Done.") << QStringLiteral("Done.");
    QTest::newRow("'!' sorts before '.'") << false << QStringLiteral("Eroare!") << QStringLiteral("Eroare!");
    QTest::newRow("digit sorts after '.'") << false << QStringLiteral("Disk 1") << QStringLiteral("Disk 1.");
}

void TestStartup::escapedErrorShownWithFullStopRule()
{
    QFETCH(bool, listIndex);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    Windows4 w;
    // guarded() has to catch whatever the handler throws; an exception that got past it would
    // leave this test function before the box could be checked.
    guarded(Form1, [&] {
        if (listIndex)
            throw ListIndexError(-1);
        throw IoError(message);
    });
    QCOMPARE(w.boxes.errors(), QStringList{shown});
    QCOMPARE(w.boxes.shown.first().caption, applicationTitle());
}

void TestStartup::handlerErrorEndsOnlyThatHandler()
{
    // A double-click with no row selected reads the selection -1: the error box shows through
    // the real connection and the window goes on working.
    Windows4 w;
    Windows4::setPlaylist({QStringLiteral("short1.mp3")},
                          {Windows4::fixture(QStringLiteral("short1.mp3"))});
    // The signal is emitted directly, with no mouse involved, but the slot runs through the
    // connection the window made, guard included.
    emit Form1->lbPlaylist->dblClicked();
    QCOMPARE(w.boxes.errors(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    QCOMPARE(w.boxes.shown.first().caption, applicationTitle());
    QCOMPARE(songStream, AudioHandle(0));

    Form1->lbPlaylist->setItemIndex(0);
    emit Form1->lbPlaylist->dblClicked();
    // Still the one error from before: the second double-click adds none, and the song plays, so
    // the earlier error left the connection and the playlist in working order.
    QCOMPARE(w.boxes.errors().size(), 1);
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
