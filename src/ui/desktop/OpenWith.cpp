/*
 * Turns file names into URLs and sends them one at a time to a player already on the session bus,
 * stopping at the first failure so the caller can open the rest itself.
 */
#include "OpenWith.h"

#include "Mpris.h"
#include "logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

QString fileUrl(const QByteArray &absoluteName)
{
    return QStringLiteral("file://") + QString::fromLatin1(absoluteName.toPercentEncoding("/"));
}

QStringList openedMimeTypes()
{
    return {QStringLiteral("audio/mpeg"),     QStringLiteral("audio/mp3"),       QStringLiteral("audio/x-mp3"),
            QStringLiteral("audio/x-mpeg"),   QStringLiteral("audio/x-mpg"),     QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("audio/mpegurl"),  QStringLiteral("audio/x-m3u"),     QStringLiteral("audio/m3u"),
            QStringLiteral("application/m3u"), QStringLiteral("application/x-mpegurl"),
            QStringLiteral("audio/x-mp3-playlist")};
}

QByteArrayList handOffFiles(QDBusConnection bus, const QByteArrayList &files)
{
    if (!bus.isConnected()) {
        qCInfo(lcDesktop, "no session bus to hand files over on: %s", qPrintable(bus.lastError().message()));
        return files;
    }
    QDBusConnectionInterface *names = bus.interface();
    if (!names || !names->isServiceRegistered(Mpris::kServiceName).value())
        return files; // no player of ours runs: this one opens them
    for (qsizetype i = 0; i < files.size(); ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(Mpris::kServiceName, Mpris::kObjectPath,
                                                           Mpris::kPlayerInterface, QStringLiteral("OpenUri"));
        call << fileUrl(files.at(i));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        // A timeout also arrives here, as an error message.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCInfo(lcDesktop, "OpenUri of %s to the running player failed: %s: %s",
                   qPrintable(fileUrl(files.at(i))), qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
            // Files before i were accepted and must not be opened twice: of three, a failure at i
            // = 1 returns the second and third.
            return files.mid(i);
        }
    }
    return {};
}
