#pragma once
// The Enqueue window: it fills the player's play queue, shown in lbenq (first row plays next).

#include <QWidget>

class ListBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TEnq : public QWidget {
    Q_OBJECT
public:
    explicit TEnq(QWidget *parent = nullptr);
    ~TEnq() override;

    QFrame *Panel1;
    QFrame *Panel2;
    ListBox *lbadd;
    ListBox *lbenq; // the play queue
    QLabel *Label1;
    QLineEdit *search;
    QLabel *Panel3; // "Enueed!" header strip
    QPushButton *Button1; // "Enqueed!"
    QPushButton *Button2; // "Remove!"
    QPushButton *Button3; // left "Clear!"
    QPushButton *Button4; // right "Clear!"

    void searchChange();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // Enables, then shows (the V key of the playlist); while already shown, only brings it back
    // to the front.
    void open();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_placed = false; // centred once; afterwards it reopens where it was left
};
