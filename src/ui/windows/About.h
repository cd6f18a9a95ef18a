#pragma once
// The About window: shown from the menu while the main window is disabled.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// A dialog for its default button (Enter presses OK), but never modal: it disables the main
// window itself, so the tool windows stay usable while it is shown.
class TAboutBox : public QDialog {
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

    // Escape and the window system's close gesture act as OK, so the main window is never
    // left disabled.
    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The face and the picture for the scale of the screen the window shows on: the bitmap face
    // only where the desktop does not scale.
    void fitToScale();
    qreal m_scale = 0; // what the face and picture were chosen for; 0 before the first show
};
