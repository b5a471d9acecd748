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
    const QString address = QStringLiteral("unix:path=") + _folder.filePath(QStringLiteral("bus"));
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(5000))
        return;
    // The daemon prints its address once it listens.
    while (!_daemon.canReadLine() && _daemon.waitForReadyRead(5000)) {
    }
    if (_daemon.canReadLine())
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000)) {
            _daemon.kill();
            _daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    return QDBusConnection::connectToBus(_address, connectionName);
}

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection bus, int colorScheme)
    : _bus(std::move(bus)), _colorScheme(colorScheme)
{
    _registered =
        _bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        _bus.registerService(kService);
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    _bus.unregisterService(kService);
    _bus.unregisterObject(kPath);
}

void FakeSettingsPortal::setColorScheme(uint colorScheme)
{
    _colorScheme = static_cast<int>(colorScheme);
    Q_EMIT SettingChanged(kGroup, kKey, QDBusVariant(colorScheme));
}

void FakeSettingsPortal::announceOther(const QString &group, const QString &key, uint value)
{
    Q_EMIT SettingChanged(group, key, QDBusVariant(value));
}

QDBusVariant FakeSettingsPortal::Read(const QString &group, const QString &key, const QDBusMessage &message)
{
    if (group != kGroup || key != kKey || _colorScheme < 0) {
        message.setDelayedReply(true);
        _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                           QStringLiteral("Requested setting not found")));
        return {};
    }
    // As the real portal does: the value inside one variant more.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(static_cast<uint>(_colorScheme))));
}

} // namespace tembrel::test
