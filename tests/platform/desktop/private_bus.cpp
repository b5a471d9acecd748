/*
 * Gives tests a D-Bus daemon of their own, listening on a socket in a folder that belongs to the
 * object, and a fake settings portal to put on it. If the daemon does not come up, the address
 * stays empty, and callers have to check that before they connect. The portal holds one number,
 * which Read answers with and setColorScheme changes and announces; a negative number means that
 * the setting does not exist.
 */
#include "tests/platform/desktop/private_bus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tembrel::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
} // namespace

PrivateBus::PrivateBus()
{
    const QString address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
    // Without forking the daemon stays the direct child of m_daemon, so the destructor can stop
    // it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // The daemon prints its address once it listens.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    if (m_daemon.canReadLine())
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Asks the daemon to end and kills it only if it has not done so within 5 s.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    return QDBusConnection::connectToBus(m_address, connectionName);
}

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection bus, int colorScheme)
    : m_bus(std::move(bus)), m_colorScheme(colorScheme)
{
    // The object goes first, so that a client that sees the service name can already call it.
    m_registered =
        m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        m_bus.registerService(kService);
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
}

void FakeSettingsPortal::setColorScheme(uint colorScheme)
{
    // Stored before the signal, so that a read made in answer to it gets the new value. The signal
    // is sent even when the value is the same.
    m_colorScheme = static_cast<int>(colorScheme);
    Q_EMIT SettingChanged(kGroup, kKey, QDBusVariant(colorScheme));
}

void FakeSettingsPortal::announceOther(const QString &group, const QString &key, uint value)
{
    // The stored number stays as it is, so Read is not affected.
    Q_EMIT SettingChanged(group, key, QDBusVariant(value));
}

QDBusVariant FakeSettingsPortal::Read(const QString &group, const QString &key, const QDBusMessage &message)
{
    if (group != kGroup || key != kKey || m_colorScheme < 0) {
        // Turns off the automatic reply; the caller gets only the error sent below, and the empty
        // value returned is not used.
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                            QStringLiteral("Requested setting not found")));
        return {};
    }
    // As the real portal does: the value inside one variant more.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(static_cast<uint>(m_colorScheme))));
}

} // namespace tembrel::test
