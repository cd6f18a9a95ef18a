#pragma once
// The About window: shown from the menu while the main window is disabled.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    QFrame *Panel2;
    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Comments;
    QLabel *Credits3;
    QLabel *Credits4;
    QPushButton *OKButton;

    void FormCreate();
    void OKButtonClick();
    void FormDestroy();
};
