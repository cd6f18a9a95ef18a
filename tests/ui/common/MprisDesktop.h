#pragma once
// The desktop's side of the media controls, for tests: a private session bus, a fresh set of
// windows with the player offered on it, and calls made as a desktop makes them.

#include "Mpris.h"
#include "Windows4.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

namespace mpris {

inline const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Three songs long enough not to end during a check; gamma lasts three minutes.
inline const QStringList kTitles{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
inline const QStringList kFiles{QStringLiteral("cbr44s.mp3"), QStringLiteral("len3_5.mp3"),
                                QStringLiteral("vbr_notag_3min.mp3")};

// A bus argument (a{sv} inside a variant) as a map; plain maps pass through.
inline QVariantMap toMap(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// The desktop's connection and the player's, both to the private bus.
inline const QString kDesktopConnection = QStringLiteral("tw-test-desktop");
inline const QString kPlayerConnection = QStringLiteral("tw-test-player");
inline QDBusConnection desktop()
{
    return QDBusConnection(kDesktopConnection);
}
inline QDBusConnection playerBus()
{
    return QDBusConnection(kPlayerConnection);
}

// A dbus-daemon of the test's own, for the whole run of a test executable.
class PrivateBus {
public:
    // Empty on success, else what went wrong.
    QString start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted())
            return QStringLiteral("dbus-daemon (Debian package dbus) is needed");
        for (int i = 0; i < 100 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (!QDBusConnection::connectToBus(m_address, kDesktopConnection).isConnected()
            || !QDBusConnection::connectToBus(m_address, kPlayerConnection).isConnected())
            return QStringLiteral("no connection to the private bus at '%1'").arg(m_address);
        return {};
    }
    // For a program of its own to join: its DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(kDesktopConnection);
        QDBusConnection::disconnectFromBus(kPlayerConnection);
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

private:
    QProcess m_daemon;
    QString m_address;
};

// The four windows with alpha, beta and gamma in the playlist, offered on the private bus.
class Desktop {
public:
    Desktop()
    {
        QStringList paths;
        for (const QString &f : kFiles)
            paths.append(Windows4::fixture(f));
        Windows4::setPlaylist(kTitles, paths);
        player = Mpris::start(&Form1->control(), playerBus()); // belongs to the window
    }

    Windows4 windows;
    Mpris *player = nullptr;

    QString service() const { return player->serviceName(); }

    // Plain messages: QDBusInterface would introspect the player with a call that blocks this
    // thread, the one the player answers in. The event loop runs while the reply is awaited.
    QDBusMessage call(const QString &iface, const QString &method, const QVariantList &args = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service(), Mpris::kObjectPath, iface, method);
        message.setArguments(args);
        const QDBusMessage reply = desktop().call(message, QDBus::BlockWithGui, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning("%s.%s: %s", qPrintable(iface), qPrintable(method), qPrintable(reply.errorMessage()));
        return reply;
    }
    QVariant property(const QString &iface, const QString &name) const
    {
        const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {iface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    void setProperty(const QString &iface, const QString &name, const QVariant &value) const
    {
        call(kProperties, QStringLiteral("Set"), {iface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    QVariantMap metadata() const { return toMap(property(kPlayer, QStringLiteral("Metadata"))); }
};

// Plays `row` as a double-click does.
inline void startRow(int row)
{
    Form1->lbPlaylist->setItemIndex(row);
    Form1->playSelected();
    QCOMPARE(BASS_ChannelIsActive(songStream), BASS_ACTIVE_PLAYING);
}

} // namespace mpris
