#include "window/RunEndNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

bool HasSessionBus(const QString& busAddress, const QString& runtimeFolder)
{
    if (!busAddress.isEmpty())
        return true;
    // Without an address the bus library would look for the socket there, and else try to start
    // a bus of its own.
    return !runtimeFolder.isEmpty() && QFileInfo(runtimeFolder + QStringLiteral("/bus")).exists();
}

void DesktopRunEndNotifier::notify(const QString& summary, const QString& body)
{
    if (!HasSessionBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                       qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application name, no notice to replace, icon, summary, body, no actions, no hints, and the
    // service's own time-out.
    call << QStringLiteral("Brindlewave") << 0u << QStringLiteral("brindlewave") << summary << body
         << QStringList() << QVariantMap() << -1;
    bus.send(call);
}
