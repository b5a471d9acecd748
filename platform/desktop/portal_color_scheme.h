#pragma once

#include "platform/desktop/desktop_color_scheme.h"

#include <QDBusConnection>

class QDBusVariant;

namespace tembrel {

// Reads the colour scheme from the XDG desktop portal ("org.freedesktop.appearance" "color-scheme", through
// org.freedesktop.portal.Settings) and follows its SettingChanged signal. The first value arrives
// asynchronously; without a bus or a portal the scheme stays NoPreference.
class PortalColorScheme : public DesktopColorScheme
{
    Q_OBJECT

public:
    explicit PortalColorScheme(QObject *parent = nullptr) : PortalColorScheme(QDBusConnection::sessionBus(), parent) {}
    PortalColorScheme(QDBusConnection bus, QObject *parent);

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readInitialValue();

    QDBusConnection m_bus;
    bool m_changeSeen = false; // a change that arrives first makes the initial read's answer stale
};

} // namespace tembrel
