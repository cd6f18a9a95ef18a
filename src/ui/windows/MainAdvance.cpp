// Auto-advance, as the window gives it to the player: the 500 ms tick, the random box, and the
// user's first command during the wait between songs, which ends the wait at once: the next
// song starts, and only then does that command act.

#include "Main.h"

#include <QApplication>
#include <QEvent>

namespace {

// Input that may act on what the advance changes (the song, the selection, the queue, the
// rows). A release acts on nothing: the press before it did what the key or button does, and
// a key held across a song's end must not end the wait when it is let go. Pointer motion alone
// does nothing either.
bool isUserCommand(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

void TForm1::tplaynextTimer()
{
    player->tick();
}

void TForm1::waitBegins()
{
    // The filter is there only while the player waits between songs.
    qApp->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserCommand(event->type())) {
        qApp->removeEventFilter(this);
        player->endWaitForInput(); // the input itself is delivered afterwards
    } else if (!player->waiting()) {
        qApp->removeEventFilter(this);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::CheckBox1Click()
{
    player->toggleRandom();
}
