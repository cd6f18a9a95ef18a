#pragma once
// The one seam between the windows and what a test cannot click: message boxes, the Yes/No
// question and file dialogs. Production shows Qt dialogs; tests install a scripted Dialogs.

#include <QString>
#include <QStringList>

class QWidget;

// A file dialog's settings and the names it gave last; it proposes fileName the next time.
struct FileDialog {
    enum class Mode { OpenOne, OpenMany, Save };
    Mode mode = Mode::OpenOne;
    QString filter;      // as the program writes it: "MP3 Songs|*mp3"
    QString fileName;    // proposed name; after a confirmed run, the (first) chosen file
    QString defaultExt;  // Save only: appended to a name typed without extension
    QStringList files;   // after a confirmed run: every chosen file, in the dialog's order
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Simple message: text, one OK button, the application title as caption.
    virtual void showMessage(QWidget *owner, const QString &text) = 0;
    // Error box: stop icon, OK, application title as caption. text already has its full stop.
    virtual void showError(QWidget *owner, const QString &text) = 0;
    // Yes/No with Yes the default button, no icon. True for Yes.
    virtual bool askYesNo(QWidget *owner, const QString &text, const QString &caption) = 0;
    // Runs the dialog; false when cancelled. On true, fileName and files are set.
    virtual bool runFileDialog(QWidget *owner, FileDialog &dialog) = 0;
};

Dialogs &dialogs();
// Installs p (not owned) and returns the previous one; nullptr restores the Qt dialogs.
Dialogs *setDialogs(Dialogs *p);

// The application title: the caption of message boxes and the taskbar text. It starts as the
// platform default (from the executable's name) and becomes the title of the last song started.
QString applicationTitle();
void setApplicationTitle(const QString &title);

// True while a message box or error box opened through dialogs() is on screen, so timers can
// hold back instead of stacking boxes. Questions and file dialogs don't count.
bool modalBoxOpen();
