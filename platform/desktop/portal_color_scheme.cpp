#include "platform/desktop/portal_color_scheme.h"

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

// The portal's Read wraps the value in one variant more than SettingChanged does; both are unwrapped here.
ColorScheme schemeFromValue(QVariant value)
{
    while (value.canConvert<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || number > static_cast<uint>(ColorScheme::PreferLight))
        return ColorScheme::NoPreference;
    return static_cast<ColorScheme>(number);
}

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject *parent)
    : DesktopColorScheme(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // The slot is found by its signature's type names, which QtDBus can only resolve once they are registered.
    qRegisterMetaType<QDBusVariant>();
    // clang-format off
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString,QString,QDBusVariant)));
    // clang-format on
    readInitialValue();
}

void PortalColorScheme::readInitialValue()
{
    // Read, not ReadOne: every portal version has it.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No portal, or a portal without the setting: the desktop expresses no preference.
        if (reply.isError() || m_changeSeen)
            return;
        setScheme(schemeFromValue(QVariant::fromValue(reply.value())));
    });
}

void PortalColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kGroup || key != kKey)
        return;
    m_changeSeen = true;
    setScheme(schemeFromValue(value.variant()));
}

} // namespace tembrel
