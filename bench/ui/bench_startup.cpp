// One start of the player as the program entry does it (four windows, the main one shown),
// measured to the moment the main window is exposed, with the resident memory at that point.
// Prints one line: "startup_ms=<since main> exposed_epoch_ns=<wall clock> rss_kb=<VmRSS>".
// bench/ui/startup.sh runs it repeatedly and adds the process-launch time.

#include "About.h"
#include "Enqueed.h"
#include "Jumpform.h"
#include "Main.h"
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

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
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
    std::printf("startup_ms=%lld exposed_epoch_ns=%lld rss_kb=%ld\n", static_cast<long long>(ms),
                static_cast<long long>(wallNs), residentKb());

    delete Enq;
    delete Jump;
    delete AboutBox;
    delete Form1;
    return 0;
}
