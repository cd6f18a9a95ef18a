// Program entry: the four windows in their order, the event loop, then the windows in reverse.

#include "About.h"
#include "AudioStart.h"
#include "Enqueed.h"
#include "Jumpform.h"
#include "Main.h"
#include "Windows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    beginAudioStart(); // runs while the windows are built; FormCreate takes its result
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // Each constructor sets its global before its own creation work.
    new TForm1;
    new TAboutBox;
    new TJump;
    new TEnq;

    // The run ends when the main window closes, whichever tool windows are still open.
    QObject::connect(Form1, &TForm1::closed, &app, &QCoreApplication::quit);
    Form1->show();
    const int result = app.exec();

    delete Enq;
    delete Jump;
    delete AboutBox;
    delete Form1; // FormDestroy releases the audio output
    return result;
}
