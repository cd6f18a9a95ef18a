// Program entry: the four windows in their order, the event loop, then the windows in reverse.

#include "About.h"
#include "Enqueed.h"
#include "Jumpform.h"
#include "Main.h"
#include "Windows.h"

#include <QApplication>
#include <QEvent>

namespace {

// The run ends when the main window closes, whichever tool windows are still open.
class QuitOnMainClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Form1 && event->type() == QEvent::Close)
            QCoreApplication::quit();
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // Each constructor sets its global before its own creation work.
    new TForm1;
    new TAboutBox;
    new TJump;
    new TEnq;

    QuitOnMainClose quitOnClose;
    Form1->installEventFilter(&quitOnClose);
    Form1->show();
    const int result = app.exec();
    Form1->removeEventFilter(&quitOnClose);

    delete Enq;
    delete Jump;
    delete AboutBox;
    delete Form1; // FormDestroy releases the audio output
    return result;
}
