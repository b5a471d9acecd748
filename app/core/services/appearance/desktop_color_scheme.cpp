#include "core/services/appearance/desktop_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tembrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant holding the value; older portals wrap it once more.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject *parent) : DesktopColorScheme(parent), _bus(bus)
{
    if (!_bus.isConnected())
        return;
    hookChanges();
    const QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"))
                              << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // A connection made just before may refuse the hook until its first round trip is done.
        hookChanges();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            apply(reply.value().variant());
    });
}

void PortalColorScheme::hookChanges()
{
    // Any sender on the portal's path and interface: the portal may restart under a new bus name owner.
    if (!_hooked)
        _hooked = _bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                               SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kGroup && key == kKey)
        apply(value.variant());
}

void PortalColorScheme::apply(const QVariant &value)
{
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    const bool dark = ok && isDark(scheme);
    if (dark == _dark)
        return;
    _dark = dark;
    Q_EMIT changed(dark);
}

} // namespace tembrel
