#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;

namespace tembrel {

// The desktop's light or dark preference, and its changes.
class DesktopColorScheme : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

Q_SIGNALS:
    void changed(bool dark);
};

// Reads "color-scheme" of the desktop portal's "org.freedesktop.appearance" settings over D-Bus and follows its
// SettingChanged signal. Light until the portal has answered, and for good when there is no bus or no portal;
// the first read does not block the event loop.
class PortalColorScheme : public DesktopColorScheme
{
    Q_OBJECT

public:
    explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool prefersDark() const override { return _dark; }

    // The portal's value: 1 asks for dark; 0 (no preference) and 2 (light) give light.
    static bool isDark(uint colorScheme) { return colorScheme == 1; }

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void hookChanges();
    void apply(const QVariant &value);

    QDBusConnection _bus;
    bool _hooked = false;
    bool _dark = false;
};

} // namespace tembrel
