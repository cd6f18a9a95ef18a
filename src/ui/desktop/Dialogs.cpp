#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace {

int g_openBoxes = 0;

struct BoxOpen {
    BoxOpen() { ++g_openBoxes; }
    ~BoxOpen() { --g_openBoxes; }
};

// "MP3 Songs|*mp3" -> "MP3 Songs (*mp3)": shown text before '|', pattern after it.
QString qtFilter(const QString &filter)
{
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

// Qt's dialog for several files refuses a typed name that names no file; ours takes any name,
// as the dialogs for one file do. A typed folder still opens that folder.
// The answer is kept as it stood at the click: asked again after the dialog closed, Qt reads
// its list's selection, which a folder listing still arriving can have changed.
class FileDialogAnyNames final : public QFileDialog {
public:
    explicit FileDialogAnyNames(QWidget *owner)
        : QFileDialog(owner)
    {
        connect(this, &QFileDialog::filesSelected, this, [this](const QStringList &files) { m_chosen = files; });
    }

    const QStringList &chosen() const { return m_chosen; }

    void accept() override
    {
        if (fileMode() == QFileDialog::ExistingFiles) {
            const QStringList files = selectedFiles();
            const bool anyMissing = std::any_of(files.begin(), files.end(),
                                                [](const QString &f) { return !QFileInfo::exists(f); });
            const bool anyFolder = std::any_of(files.begin(), files.end(),
                                               [](const QString &f) { return QFileInfo(f).isDir(); });
            if (anyMissing && !anyFolder) {
                m_chosen = files;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QStringList m_chosen;
};

// A box stands in the middle of the screen its owner is on, not over the owner, wherever that
// window was left.
class CentredBox final : public QMessageBox {
public:
    CentredBox(Icon icon, const QString &caption, const QString &text, StandardButtons buttons, QWidget *owner)
        : QMessageBox(icon, caption, text, buttons, owner)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // gives the box its size
        if (event->spontaneous())
            return;
        const QWidget *ownerWindow = parentWidget() ? parentWidget()->window() : nullptr;
        QScreen *screen = ownerWindow ? ownerWindow->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // The box is not framed yet; its owner is, and the manager frames both alike.
        const QWindow *ownerHandle = ownerWindow ? ownerWindow->windowHandle() : nullptr;
        const QMargins margins = ownerHandle ? ownerHandle->frameMargins() : QMargins();
        QRect frame = geometry().marginsAdded(margins);
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame.marginsRemoved(margins));
    }
};

class QtDialogs final : public Dialogs {
public:
    void showMessage(QWidget *owner, const QString &text) override
    {
        BoxOpen open;
        CentredBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, owner);
        box.exec();
    }

    void showError(QWidget *owner, const QString &text) override
    {
        BoxOpen open;
        CentredBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, owner);
        box.exec();
    }

    // A question or a file dialog holds no one back: a song that ends meanwhile is followed.
    bool askYesNo(QWidget *owner, const QString &text, const QString &caption) override
    {
        CentredBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }

    bool runFileDialog(QWidget *owner, FileDialog &d) override
    {
        FileDialogAnyNames dlg(owner);
        dlg.setNameFilter(qtFilter(d.filter));
        dlg.setOption(QFileDialog::ReadOnly, false);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        dlg.setSizeGripEnabled(true);
        switch (d.mode) {
        case FileDialog::Mode::OpenOne:
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(QFileDialog::AnyFile);
            break;
        case FileDialog::Mode::OpenMany:
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialog::Mode::Save:
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            break;
        }
        if (!d.defaultExt.isEmpty()) {
            QString ext = d.defaultExt;
            while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
            dlg.setDefaultSuffix(ext);
        }
        if (!d.fileName.isEmpty()) {
            const QFileInfo last(d.fileName);
            if (last.isAbsolute())
                dlg.setDirectory(last.absolutePath());
            dlg.selectFile(last.fileName());
        }
        if (dlg.exec() != QDialog::Accepted || dlg.chosen().isEmpty())
            return false;
        d.files = dlg.chosen();
        d.fileName = d.files.first();
        return true;
    }
};

QtDialogs g_qtDialogs;
Dialogs *g_dialogs = &g_qtDialogs;

} // namespace

Dialogs &dialogs()
{
    return *g_dialogs;
}

Dialogs *setDialogs(Dialogs *p)
{
    Dialogs *previous = g_dialogs;
    g_dialogs = p ? p : &g_qtDialogs;
    return previous;
}

// Kept apart from QGuiApplication's display name: once that is set, Qt appends it to every
// window's caption, which would rename the tool windows after each song.
static QString g_applicationTitle;

QString applicationTitle()
{
    return g_applicationTitle.isEmpty() ? QCoreApplication::applicationName() : g_applicationTitle;
}

void setApplicationTitle(const QString &title)
{
    g_applicationTitle = title;
}

bool modalBoxOpen()
{
    return g_openBoxes > 0;
}
