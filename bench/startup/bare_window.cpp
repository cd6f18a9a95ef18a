// The yardstick for start-up: the least a Qt Widgets player window could be, a main window
// holding a list, the player's size. Nothing else is loaded or done.

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QListWidget);
    window.resize(387, 487);
    window.show();
    return app.exec();
}
