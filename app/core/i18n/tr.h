#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tembrel {

class LocaleSettings;
class Translations;

// The texts for QML, following the provider table of LocaleSettings (so a switch reaches the screens one turn
// after t() has switched). The user interface layer registers one instance, over LocaleSettings::instance(),
// as the QML singleton `Tr`.
//
// Each group is a property holding a map, so bindings re-evaluate when the table changes:
//   text: Tr.home.title                                   plain text
//   text: Tr.onboarding.emoji.category_all                nested group
//   text: Tr.format(Tr.queue.rejected_by, {peer: name})   parameterised or plural key (the count among args)
// A parameterised or plural key's map entry is {key, parameters}; Tr.format renders it with the current table.
// Tr.t("home.title") and Tr.t("queue.files_count", {count: n}) read by dotted key once, for handlers and
// imperative code; a binding that must follow the locale uses the group properties. The group "background" is
// reachable through Tr.t only, as it is from C++. The group properties are declared as plain variants: their
// members are the table's keys, which QML tooling cannot know from the type.
class Tr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY tableChanged)
    Q_PROPERTY(QString app_name READ appName NOTIFY tableChanged)
    Q_PROPERTY(QVariant home READ home NOTIFY tableChanged)
    Q_PROPERTY(QVariant send READ send NOTIFY tableChanged)
    Q_PROPERTY(QVariant receive READ receive NOTIFY tableChanged)
    Q_PROPERTY(QVariant transfer READ transfer NOTIFY tableChanged)
    Q_PROPERTY(QVariant queue READ queue NOTIFY tableChanged)
    Q_PROPERTY(QVariant settings READ settings NOTIFY tableChanged)
    Q_PROPERTY(QVariant trusted_devices READ trustedDevices NOTIFY tableChanged)
    Q_PROPERTY(QVariant onboarding READ onboarding NOTIFY tableChanged)
    Q_PROPERTY(QVariant transfer_errors READ transferErrors NOTIFY tableChanged)
    Q_PROPERTY(QVariant common READ common NOTIFY tableChanged)

public:
    explicit Tr(LocaleSettings &settings, QObject *parent = nullptr);

    QString locale() const;
    QString appName() const;
    QVariantMap home() const { return group(QStringLiteral("home")); }
    QVariantMap send() const { return group(QStringLiteral("send")); }
    QVariantMap receive() const { return group(QStringLiteral("receive")); }
    QVariantMap transfer() const { return group(QStringLiteral("transfer")); }
    QVariantMap queue() const { return group(QStringLiteral("queue")); }
    QVariantMap settings() const { return group(QStringLiteral("settings")); }
    QVariantMap trustedDevices() const { return group(QStringLiteral("trusted_devices")); }
    QVariantMap onboarding() const { return group(QStringLiteral("onboarding")); }
    QVariantMap transferErrors() const { return group(QStringLiteral("transfer_errors")); }
    QVariantMap common() const { return group(QStringLiteral("common")); }

    // The text of a dotted key; an empty text for an unknown key or a missing parameter (logged).
    Q_INVOKABLE QString t(const QString &key, const QVariantMap &args = {}) const;
    // Renders a parameterised or plural entry taken from a group property.
    Q_INVOKABLE QString format(const QVariantMap &entry, const QVariantMap &args) const;

Q_SIGNALS:
    void tableChanged();

private:
    QVariantMap group(const QString &name) const { return m_groups.value(name).toMap(); }
    void rebuild();

    LocaleSettings &m_settings;
    const Translations *m_table = nullptr;
    QVariantMap m_groups; // group name -> map of member name -> text, entry or nested group
};

} // namespace tembrel
