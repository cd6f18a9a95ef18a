#include "Enqueed.h"

#include "Accessible.h"
#include "Fonts.h"
#include "Guard.h"
#include "Look.h"
#include "ListBox.h"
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
#include <QScreen>

TEnq *Enq = nullptr;

namespace {

void setLimeOnBlack(QWidget *w)
{
    Look::limeOnBlack(w);
    w->setFont(windowFont(QStringLiteral("Tahoma"), 8));
}

QPushButton *button(QWidget *parent, const QString &text, const QRect &rect)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(rect);
    b->setAutoDefault(true); // Enter presses the focused button; none is the default
    return b;
}

} // namespace

TEnq::TEnq(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    Enq = this; // reachable before its own creation work, as every window is
    setWindowTitle(QStringLiteral("Enquee!"));
    setFixedSize(449, 368);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The same face as the Jump window: "Search:" must fit before the edit at x 51.
    setFont(windowFont(QStringLiteral("Tahoma"), 8));

    // The two halves are panels in their usual look: a raised one-pixel bevel.
    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 225, 368);
    Panel2 = new QFrame(this);
    Panel2->setGeometry(225, 0, 224, 368);
    for (QFrame *half : {Panel1, Panel2})
        Look::raisePanel(half);

    lbadd = new ListBox(Panel1);
    lbadd->setGeometry(8, 40, 211, 289);
    lbadd->setAccessibleName(QStringLiteral("Songs found"));
    lbadd->setLimeOnBlack(QStringLiteral("Tahoma"), 8);
    lbenq = new ListBox(Panel2);
    lbenq->showItems(&Form1->player->queue()); // the player's queue, shown here
    lbenq->setGeometry(6, 40, 210, 289);
    lbenq->setAccessibleName(QStringLiteral("Play queue"));
    lbenq->setLimeOnBlack(QStringLiteral("Tahoma"), 8);

    Label1 = new QLabel(QStringLiteral("Search:"), Panel1);
    Label1->move(8, 16);
    Label1->adjustSize();
    search = new QLineEdit(Panel1);
    search->setGeometry(51, 13, 168, 21);
    search->setAccessibleName(QStringLiteral("Search"));
    setLimeOnBlack(search);

    Panel3 = new QLabel(QStringLiteral("Enueed!"), Panel2);
    Panel3->setGeometry(6, 13, 211, 21);
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel3->setLineWidth(1);
    Panel3->setAutoFillBackground(true);
    setLimeOnBlack(Panel3);

    Button1 = button(Panel1, QStringLiteral("Enqueed!"), QRect(8, 335, 97, 25));
    Button3 = button(Panel1, QStringLiteral("Clear!"), QRect(111, 335, 108, 25));
    Button2 = button(Panel2, QStringLiteral("Remove!"), QRect(6, 335, 107, 25));
    Button4 = button(Panel2, QStringLiteral("Clear!"), QRect(119, 335, 98, 25));

    // Two buttons read "Clear!": a listener tells them apart by what they clear.
    Button3->setAccessibleName(QStringLiteral("Clear search"));
    Button4->setAccessibleName(QStringLiteral("Clear queue"));
    describeRowCount(lbadd, {search, lbadd}, QStringLiteral("found"));
    describeRowCount(lbenq, {lbenq}, QStringLiteral("queued"));
    tellFocusFirst(search);

    setTabOrder(lbadd, search);
    setTabOrder(search, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, lbenq);
    setTabOrder(lbenq, Button2);
    setTabOrder(Button2, Button4);
    lbadd->setFocus();
    installMediaKeys(this, []() -> PlayerControl * { return Form1 ? &Form1->control() : nullptr; });

    connect(search, &QLineEdit::textChanged, this, [this] { guarded(this, [this] { searchChange(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded(this, [this] { Button4Click(); }); });
}

TEnq::~TEnq()
{
    if (Enq == this)
        Enq = nullptr;
}

void TEnq::open()
{
    setEnabled(true);
    keepAboveOwner(this, Form1);
    bringBack(this);
}

void TEnq::searchChange()
{
    lbadd->items().clear();
    lbadd->items().append(filterTitles(Form1->player->playlist().texts(), search->text()));
}

void TEnq::Button1Click()
{
    lbenq->items().append(lbadd->selectedText());
}

void TEnq::Button2Click()
{
    lbenq->items().removeAt(lbenq->itemIndex());
}

void TEnq::Button3Click()
{
    lbadd->items().clear();
    search->clear();
}

void TEnq::Button4Click()
{
    lbenq->items().clear();
}

void TEnq::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped, so the first placement never flickers.
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        if (QScreen *s = screen()) {
            // The frame is centred, not the client area. The native window exists already, so
            // move() would place the client area where the frame belongs: place the client.
            const QMargins margins = frameMarginsOf(this, Form1);
            QRect frame = geometry().marginsAdded(margins);
            frame.moveCenter(s->availableGeometry().center());
            setGeometry(frame.marginsRemoved(margins));
        }
    }
    QWidget::showEvent(event);
}

void TEnq::closeEvent(QCloseEvent *event)
{
    // The title bar's close button only hides: the queue and the search live on.
    event->accept();
    hide();
}
