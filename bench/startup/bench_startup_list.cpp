// One start of the player as the program entry does it (four windows, the main one shown), with
// whatever default playlist the pointer file beside this binary names. Measured to the moment
// the main window is exposed and painted; prints
// "startup_ms=<since main> exposed_epoch_ns=<wall clock> rss_kb=<VmRSS> rows=<playlist rows> boxes=<0|1>".

#include "About.h"
#include "Enqueed.h"
#include "Jumpform.h"
#include "ListBox.h"
#include "Main.h"
#include "Dialogs.h"
#include "Windows.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include <cstdio>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A box during start-up (a playlist that failed to load) would wait for a click; count it instead.
class CountingDialogs : public Dialogs {
public:
    int boxes = 0;
    void showMessage(QWidget *, const QString &text) override { report(text); }
    void showError(QWidget *, const QString &text) override { report(text); }
    bool askYesNo(QWidget *, const QString &text, const QString &) override { report(text); return false; }
    bool runFileDialog(QWidget *, FileDialog &) override { return false; }

private:
    void report(const QString &text)
    {
        ++boxes;
        std::fprintf(stderr, "box during start-up: %s\n", qPrintable(text));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    CountingDialogs boxes;
    setDialogs(&boxes);
    new TForm1;
    new TAboutBox;
    new TJump;
    new TEnq;
    Form1->show();
    while (!(Form1->windowHandle() && Form1->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents(); // the first paint
    const qint64 ms = clock.elapsed();
    const qint64 wallNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    std::printf("startup_ms=%lld exposed_epoch_ns=%lld rss_kb=%ld rows=%d boxes=%d\n",
                static_cast<long long>(ms), static_cast<long long>(wallNs), residentKb(),
                Form1->lbPlaylist->items().count(), boxes.boxes);

    delete Enq;
    delete Jump;
    delete AboutBox;
    delete Form1;
    setDialogs(nullptr);
    return 0;
}
