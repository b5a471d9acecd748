#pragma once

#include "core/services/discovery/records/trusted_device.h"
#include "core/widgets/keyed_list_model.h"
#include "platform/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The rows of the trusted devices list, keyed by fingerprint.
class TrustedDeviceListModel : public tembrel::KeyedListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    static constexpr RoleNames kRoles{"name", "alias",      "deviceModel", "iconCodePoint", "shortFingerprint",
                                      "age",  "fingerprint"};

    explicit TrustedDeviceListModel(QObject *parent = nullptr);

    void show(const QList<TrustedDevice> &devices);

    // The fingerprint as a row shows it: whole below 13 characters, else the first 8, "…" and the last 4.
    static QString shortFingerprint(const QString &fingerprint);
    // The outlined symbol of a stored device type: a phone, a tablet, or a computer for anything else.
    static int iconCodePoint(const QString &deviceType);
};

// The trusted devices screen: the list follows the stored trust, and a revoke the user confirmed removes one.
// Event-loop thread only.
class TrustedDevicesScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the trusted devices view model")
    Q_PROPERTY(tembrel::TrustedDeviceListModel *devices READ devices CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit TrustedDevicesScreenModel(ProviderContainer &container, QObject *parent = nullptr);

    TrustedDeviceListModel *devices() { return &m_devices; }
    bool empty() const { return m_devices.rowCount() == 0; }

    // After the revoke dialog answered yes: removes the trust, then asks for the snack bar if still shown.
    Q_INVOKABLE void revoke(const QString &fingerprint, const QString &alias);

Q_SIGNALS:
    void emptyChanged();
    void snackBar(const QString &text);

private:
    void show(const QList<TrustedDevice> &devices);
    // Gives the snack bar's text once the trust is gone.
    QCoro::Task<QString> untrust(QString fingerprint, QString alias);

    ProviderContainer &m_container;
    TrustedDeviceListModel m_devices;
    QList<TrustedDevice> m_shown; // what the rows were last built from, built again in a new language
    Subscription m_trusted;
};

} // namespace tembrel
