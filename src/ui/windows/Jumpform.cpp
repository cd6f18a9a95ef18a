#include "Jumpform.h"

#include "Accessible.h"
#include "Fonts.h"
#include "Guard.h"
#include "ListBox.h"
#include "Look.h"
#include "Main.h"
#include "MediaKeys.h"
#include "ToolWindow.h"
#include "Windows.h"
#include "rules.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TJump *Jump = nullptr;

namespace {

QPushButton *button(QWidget *parent, const QString &text, const QRect &rect)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(rect);
    // A focused button takes Enter, but no button is the window's default: Enter in the
    // search edit must do nothing.
    b->setAutoDefault(true);
    b->setDefault(false);
    return b;
}

} // namespace

TJump::TJump(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    Jump = this; // reachable before its own creation work, as every window is
    setWindowTitle(QStringLiteral("Tumblewick-Jump"));
    setFixedSize(346, 354);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(windowFont(QStringLiteral("Tahoma"), 8));

    Panel1 = Look::raisedPanel(this, QRect(0, 0, 346, 41));
    Label1 = new QLabel(QStringLiteral("Search Song:"), Panel1);
    Label1->move(24, 14);
    Label1->adjustSize();
    search = new QLineEdit(Panel1);
    search->setGeometry(94, 14, 220, 21);
    search->setAccessibleName(QStringLiteral("Search Song"));
    Look::limeOnBlackEntries(search);
    search->setFont(windowFont(QStringLiteral("Tahoma"), 8));

    Panel2 = Look::raisedPanel(this, QRect(0, 41, 346, 280));
    lbsongs = new ListBox(Panel2);
    lbsongs->setGeometry(8, 6, 329, 267);
    lbsongs->setAccessibleName(QStringLiteral("Songs found"));
    lbsongs->setLimeOnBlack(QStringLiteral("Tahoma"), 8);

    Panel3 = Look::raisedPanel(this, QRect(0, 321, 346, 33));
    Button1 = button(Panel3, QStringLiteral("Jump to"), QRect(56, 2, 97, 25));
    Button2 = button(Panel3, QStringLiteral("Close"), QRect(176, 2, 97, 25));

    // A listener hears the count of results as the search changes, and the search when reached.
    describeRowCount(lbsongs, {search, lbsongs}, QStringLiteral("found"));
    tellFocusFirst(search);

    setTabOrder(search, lbsongs);
    setTabOrder(lbsongs, Button1);
    setTabOrder(Button1, Button2);

    connect(search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { searchChange(); }); });
    connect(lbsongs, &ListBox::dblClicked, this, [this] { guarded(this, [this] { lbsongsDblClick(); }); });
    connect(lbsongs, &ListBox::keyDown, this,
            [this](int key) { guarded(this, [this, key] { lbsongsKeyDown(key); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button2Click(); }); });

    installMediaKeys(this, []() -> PlayerControl * { return Form1 ? &Form1->control() : nullptr; });
    move(439, 307);
    search->setFocus();
    setEnabled(false); // created hidden and disabled; J enables it
}

TJump::~TJump()
{
    if (Jump == this)
        Jump = nullptr;
}

void TJump::open()
{
    const bool opening = !isVisible();
    setEnabled(true);
    keepAboveOwner(this, Form1);
    bringBack(this); // a shown window that was minimised or covered comes back as it was
    // Every opening starts with an empty search, so typing goes there first.
    if (opening)
        search->setFocus();
}

void TJump::searchChange()
{
    lbsongs->items().clear();
    lbsongs->items().append(filterTitles(Form1->player->playlist().texts(), search->text()));
}

void TJump::jump()
{
    const QString title = lbsongs->selectedText(); // a copy: the results are cleared below
    Form1->player->selectRow(Form1->player->playlist().findTitle(title));
    lbsongs->items().clear();
    search->clear();
    setEnabled(false);
    hide();
    // The selected row is what the user wants to play next: Enter in the playlist does that.
    if (Form1->isEnabled()) {
        Form1->activateWindow();
        Form1->lbPlaylist->setFocus();
    }
}

void TJump::dismiss()
{
    search->clear();
    lbsongs->items().clear();
    setEnabled(false);
    hide();
}

void TJump::Button1Click()
{
    jump();
}

void TJump::Button2Click()
{
    dismiss();
}

void TJump::lbsongsDblClick()
{
    jump();
}

void TJump::lbsongsKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        jump();
}

void TJump::closeEvent(QCloseEvent *event)
{
    // The window offers no close button; a close the window system sends anyway acts as "Close".
    guarded(this, [this] { dismiss(); });
    event->accept();
}
