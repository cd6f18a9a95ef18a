#include "About.h"

#include "Fonts.h"
#include "Guard.h"
#include "Look.h"
#include "ListBox.h"
#include "Main.h"
#include "MediaKeys.h"
#include "ToolWindow.h"
#include "Windows.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// The picture's resource lives in this static library; naming it keeps the linker from
// dropping it.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

TAboutBox *AboutBox = nullptr;

namespace {

QLabel *label(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    AboutBox = this; // reachable before its own creation work, as every window is
    initAboutResources();
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(288, 221);
    setAttribute(Qt::WA_QuitOnClose, false);
    setSizeGripEnabled(false);
    setFont(windowFont(QStringLiteral("MS Sans Serif"), 8, devicePixelRatioF()));

    Panel2 = new QFrame(this);
    Panel2->setGeometry(0, 0, 288, 221);
    Look::raisePanel(Panel2);

    Panel1 = new QFrame(Panel2);
    Panel1->setGeometry(3, 3, 282, 182);
    // Lowered outside, raised inside: an etched box.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 0, 110, 90);
    ProgramIcon->setScaledContents(true); // the picture comes with the first showEvent

    ProductName = label(Panel1, QStringLiteral("Product Name:   Tumblewick"), 127, 16);
    Version = label(Panel1, QStringLiteral("Version:   1.0"), 127, 40);
    // Orca reads a dialog's labels as it opens but passes over those of fewer than three words.
    Version->setAccessibleName(QStringLiteral("Version number: 1.0"));
    Copyright = label(Panel1, QStringLiteral("Copyright (c) 2026 The Tumblewick developers"), 8, 96);
    Comments = new QLabel(QStringLiteral("Built with Qt 6"), Panel1);
    Comments->setWordWrap(true);
    Comments->move(8, 120);
    Comments->setFixedWidth(122);
    Comments->setFixedHeight(Comments->heightForWidth(122));
    Credits3 = label(Panel1, QStringLiteral("Plays MP3 files with libmpg123 and SDL2"), 8, 143);
    Credits4 = label(Panel1, QStringLiteral("Free to use, free to share"), 8, 162);

    OKButton = new QPushButton(QStringLiteral("OK"), Panel2);
    OKButton->setGeometry(111, 191, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { guarded(this, [this] { OKButtonClick(); }); });

    installMediaKeys(this, []() -> PlayerControl * { return Form1 ? &Form1->control() : nullptr; });
    move(475, 346);
    guarded(this, [this] { FormCreate(); });
}

TAboutBox::~TAboutBox()
{
    guarded(nullptr, [this] { FormDestroy(); });
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::FormCreate()
{
    hide();
    setEnabled(false);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    fitToScale();
    QDialog::showEvent(event);
}

void TAboutBox::fitToScale()
{
    const qreal scale = devicePixelRatioF();
    if (scale == m_scale)
        return;
    m_scale = scale;
    setFont(windowFont(QStringLiteral("MS Sans Serif"), 8, scale));
    for (QLabel *label : {ProductName, Version, Copyright, Credits3, Credits4})
        label->adjustSize();
    Comments->setFixedHeight(Comments->heightForWidth(Comments->width()));
    // Read when first wanted: decoding it loads an image plugin, which the start can do without.
    ProgramIcon->setPixmap(QPixmap(scale > 1 ? QStringLiteral(":/scaled/about2x.png")
                                             : QStringLiteral(":/about/picture.jpg")));
}

void TAboutBox::OKButtonClick()
{
    Form1->setEnabled(true);
    setEnabled(false);
    hide();
    Form1->activateWindow();
    QWidget *focus = Form1->focusBeforeAbout ? Form1->focusBeforeAbout.data() : Form1->lbPlaylist;
    focus->setFocus();
}

void TAboutBox::FormDestroy()
{
    // Going away while shown must not leave the main window locked.
    if (Form1)
        Form1->setEnabled(true);
}

void TAboutBox::reject()
{
    if (isVisible())
        guarded(this, [this] { OKButtonClick(); });
}

void TAboutBox::accept()
{
    reject();
}

void TForm1::changeEvent(QEvent *event)
{
    // Activating the main window while About locks it (About minimised or covered) brings
    // About back instead of leaving the user before a window that takes nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isEnabled() && AboutBox
        && AboutBox->isVisible())
        bringBack(AboutBox);
    QMainWindow::changeEvent(event);
}

void TForm1::AboutTumblewick1Click()
{
    focusBeforeAbout = focusWidget();
    AboutBox->setEnabled(true);
    // A transient of the main window, so a click on the disabled main window can't bury it.
    keepAboveOwner(AboutBox, this);
    bringBack(AboutBox);
    setEnabled(false);
}
