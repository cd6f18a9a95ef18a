// Program entry: the four windows in their order, the event loop, then the windows in reverse.
// Files named on the command line ("Open with" from a file manager) go to a player of ours that
// already runs; with none, this one starts as usual and then appends and plays them.

#include "About.h"
#include "AppStyle.h"
#include "AudioStart.h"
#include "Enqueed.h"
#include "Fonts.h"
#include "Jumpform.h"
#include "Main.h"
#include "Mpris.h"
#include "OpenWith.h"
#include "WindowStates.h"
#include "Windows.h"
#include "audio.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QTimer>

int main(int argc, char *argv[])
{
    twAudioPrepareProcess(); // writes the environment: before any thread reads it
    QApplication app(argc, argv); // takes its own options out of argv

    // The names as the system's bytes: a name that is not UTF-8 must reach the file it names.
    QByteArrayList files;
    for (int i = 1; i < argc; ++i)
        files.append(absoluteFileName(QByteArray(argv[i])));
    if (!files.isEmpty()) {
        // Before any window: a player that runs already takes them, and no second window opens.
        files = handOffFiles(QDBusConnection::sessionBus(), files);
        if (files.isEmpty())
            return 0;
    }

    // Only a start that goes on to build windows reads the font configuration.
    beginFontStart(); // on a thread, while the windows are built
    beginAudioStart(); // runs while the windows are built; FormCreate takes its result
    app.setQuitOnLastWindowClosed(false);
    installWindowStates(&app); // before any window or box can show
    QGuiApplication::setDesktopFileName(QStringLiteral("tumblewick"));
    QApplication::setStyle(new AppStyle);

    // Each constructor sets its global before its own creation work.
    new TForm1;
    new TAboutBox;
    {
        // A line edit lays out its empty text in the application's font while it is built,
        // before it takes its window's. With the windows' face as the application's for the
        // while, the desktop's default face is not loaded for nothing at every start.
        const QFont desktop = QApplication::font();
        QApplication::setFont(windowFont(QStringLiteral("Tahoma"), 8));
        new TJump;
        new TEnq;
        QApplication::setFont(desktop);
    }

    // The run ends when the main window closes, whichever tool windows are still open. The media
    // controls' name goes with the window: a start through "Open with" from then on is a player of
    // its own, not a hand-off to one that is ending.
    QPointer<Mpris> mpris;
    QObject::connect(Form1, &TForm1::closed, &app, [&mpris] {
        if (mpris)
            mpris->withdraw();
        QCoreApplication::quit();
    });
    Form1->show();
    // The desktop's media controls come once the window is up, so start-up never waits on the
    // bus; without a bus there are none, and nothing is said.
    QTimer::singleShot(0, Form1, [&mpris] {
        if (Form1->isVisible())
            mpris = Mpris::start(&Form1->control(), QDBusConnection::sessionBus());
    });
    if (!files.isEmpty())
        QTimer::singleShot(0, Form1, [files] { Form1->control().openFiles(files, true); });
    const int result = app.exec();

    delete Enq;
    delete Jump;
    delete AboutBox;
    delete Form1; // FormDestroy releases the audio output
    return result;
}
