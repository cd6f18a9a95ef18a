#pragma once
// The Jump window: finds a title and selects its playlist row, playing nothing.

#include <QWidget>

class ListBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TJump : public QWidget {
    Q_OBJECT
public:
    explicit TJump(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    QLineEdit *search;
    QFrame *Panel2;
    ListBox *lbsongs;
    QFrame *Panel3;
    QPushButton *Button1; // "Jump to"
    QPushButton *Button2; // "Close"

    void Button1Click();
    void Button2Click();
    void lbsongsDblClick();
    void lbsongsKeyDown(int key);
    void searchChange();

    // Enables, then shows (the J key of the playlist).
    void open();
};
