#pragma once

#include "features/settings/settings_section.h"

#include <QDir>

#include <functional>
#include <optional>

namespace tembrel {

// What the transfers group uses besides the providers; tests replace them.
struct SettingsTransfersHooks
{
    // Renews the TLS identity and restarts the server with the given protocol; default: the transfer service.
    using TlsRenewal = std::function<QCoro::Task<>(bool useHttps)>;
    TlsRenewal resetTlsIdentity;
    // Puts a text on the clipboard; default: the system clipboard.
    std::function<void(const QString &)> copyText;
    // Where the clean-up looks for the application's leftovers.
    QString tempFolder = QDir::tempPath();
};

// The transfers group: display units and cadence, the transfer preferences, the web receiver's address, the
// TLS renewal and the cache clean-up.
class SettingsTransfersSection : public SettingsSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings view model")
    Q_PROPERTY(int speedUnitIndex READ speedUnitIndex NOTIFY changed)
    Q_PROPERTY(int refreshIntervalIndex READ refreshIntervalIndex NOTIFY changed)
    Q_PROPERTY(int concurrentLimit READ concurrentLimit NOTIFY changed)
    Q_PROPERTY(bool useHttps READ useHttps NOTIFY changed)
    Q_PROPERTY(bool requirePin READ requirePin NOTIFY changed)
    Q_PROPERTY(QString pin READ pin NOTIFY changed)
    Q_PROPERTY(bool pinSet READ pinSet NOTIFY changed)
    Q_PROPERTY(bool compressOnSend READ compressOnSend NOTIFY changed)
    Q_PROPERTY(bool webReceiverEnabled READ webReceiverEnabled NOTIFY changed)
    // Empty while no local address is known.
    Q_PROPERTY(QString webReceiverUrl READ webReceiverUrl NOTIFY changed)

public:
    SettingsTransfersSection(ProviderContainer &container, SettingsTransfersHooks hooks = {},
                             QObject *parent = nullptr);
    ~SettingsTransfersSection() override;

    int speedUnitIndex() const;
    int refreshIntervalIndex() const;
    int concurrentLimit() const;
    bool useHttps() const;
    bool requirePin() const;
    QString pin() const;
    bool pinSet() const;
    bool compressOnSend() const;
    bool webReceiverEnabled() const;
    QString webReceiverUrl() const;

    Q_INVOKABLE void setSpeedUnitIndex(int index);
    Q_INVOKABLE void setRefreshIntervalIndex(int index);
    Q_INVOKABLE void setConcurrentLimit(int limit);
    Q_INVOKABLE void setUseHttps(bool useHttps);
    Q_INVOKABLE void setRequirePin(bool requirePin);
    // The PIN dialog's confirmed result, an empty one included.
    Q_INVOKABLE void submitPin(const QString &result);
    Q_INVOKABLE void setCompressOnSend(bool compress);
    Q_INVOKABLE void setWebReceiverEnabled(bool enabled);
    // Copies the web receiver's address; nothing while no address is known.
    Q_INVOKABLE void copyWebReceiverUrl();
    // After the renewal was confirmed.
    Q_INVOKABLE void resetTlsIdentity();
    Q_INVOKABLE void clearCache();

private:
    // The snack bar's texts of a renewal and of a clean-up, once done.
    static QCoro::Task<QString> renewTls(SettingsTransfersHooks::TlsRenewal renew, bool useHttps);
    static QCoro::Task<QString> sweep(QString tempFolder);

    SettingsTransfersHooks m_hooks;
};

} // namespace tembrel
