#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tembrel::test {

// A D-Bus session bus of the test's own: a dbus-daemon listening on a socket file in a temporary folder (a file,
// not an abstract socket, so that processes in other network namespaces reach it too). Stopped on destruction.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start.
    const QString &address() const { return m_address; }
    // A new connection to the bus under a name of the caller's choosing.
    QDBusConnection connect(const QString &connectionName) const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// Stands in for the desktop portal's Settings interface: answers Read for "org.freedesktop.appearance"
// "color-scheme" with the value it holds, and announces every change with SettingChanged.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Registers as org.freedesktop.portal.Desktop on `bus`; `colorScheme` is the portal's value, or -1 for a
    // portal that does not know the setting.
    FakeSettingsPortal(QDBusConnection bus, int colorScheme);
    ~FakeSettingsPortal() override;

    bool registered() const { return m_registered; }
    void setColorScheme(uint colorScheme);
    // Announces a change of another setting, which a reader must not take for the colour scheme.
    void announceOther(const QString &group, const QString &key, uint value);

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message);

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QDBusConnection m_bus;
    int m_colorScheme;
    bool m_registered = false;
};

} // namespace tembrel::test
