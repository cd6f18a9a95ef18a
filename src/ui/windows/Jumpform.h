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
    ~TJump() override;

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

    // Enables, then shows (the J key of the playlist); while already shown, only brings it back
    // to the front.
    void open();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Selects the chosen result's row in the playlist and closes the window.
    void jump();
    // Empties the search and the results, then disables and hides the window.
    void dismiss();
};
