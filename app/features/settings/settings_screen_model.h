#pragma once

#include "platform/providers/provider_container.h"

#include <QCoroTask>
#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace tembrel {

// What the settings screen uses besides the providers; tests replace them.
struct SettingsScreenHooks
{
    // Renews the TLS identity and restarts the server with the given protocol; default: the transfer service.
    std::function<QCoro::Task<>(bool useHttps)> resetTlsIdentity;
    // Puts a text on the clipboard; default: the system clipboard.
    std::function<void(const QString &)> copyText;
    // Where the clean-up looks for the application's leftovers.
    QString tempFolder = QDir::tempPath();
};

// The settings screen's state and actions. It holds no setting itself: every value is read from its owner's
// provider and every change goes to that owner, started at once (in the order the changes came) and logged
// should it fail. Snack bars are only asked for while the model stands. Event-loop thread only.
class SettingsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings view model")
    // Appearance.
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY changed)
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY changed)
    Q_PROPERTY(bool amoled READ amoled NOTIFY changed)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    // My device: "loading", "error" or "loaded".
    Q_PROPERTY(QString identityState READ identityState NOTIFY changed)
    Q_PROPERTY(QString alias READ alias NOTIFY changed)
    Q_PROPERTY(QString emoji READ emoji NOTIFY changed)
    Q_PROPERTY(QByteArray avatarBytes READ avatarBytes NOTIFY changed)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
    Q_PROPERTY(QString colorTag READ colorTag NOTIFY changed)
    Q_PROPERTY(int colorTagIndex READ colorTagIndex NOTIFY changed)
    // Transfers.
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
    // Privacy.
    Q_PROPERTY(int trustedCount READ trustedCount NOTIFY changed)
    Q_PROPERTY(int maxTrustedDevices READ maxTrustedDevices NOTIFY changed)
    Q_PROPERTY(bool requireConsent READ requireConsent NOTIFY changed)
    Q_PROPERTY(bool autoAccept READ autoAccept NOTIFY changed)
    Q_PROPERTY(QStringList settingsEmoji READ settingsEmoji CONSTANT)

public:
    SettingsScreenModel(ProviderContainer &container, SettingsScreenHooks hooks = {}, QObject *parent = nullptr);
    ~SettingsScreenModel() override;

    int themeIndex() const;
    bool darkTheme() const;
    bool amoled() const;
    int languageIndex() const;
    QString languageLabel() const;
    QString identityState() const;
    QString alias() const;
    QString emoji() const;
    QByteArray avatarBytes() const;
    bool hasAvatar() const;
    QString colorTag() const;
    int colorTagIndex() const;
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
    int trustedCount() const;
    int maxTrustedDevices() const;
    bool requireConsent() const;
    bool autoAccept() const;
    // The twelve emoji of the settings' emoji sheet.
    static QStringList settingsEmoji();

    Q_INVOKABLE void setThemeIndex(int index);
    // The top bar's button: dark unless the mode is dark, then light.
    Q_INVOKABLE void toggleTheme();
    Q_INVOKABLE void setAmoled(bool enabled);
    // 0 Spanish, 1 English; the current language changes nothing.
    Q_INVOKABLE void chooseLanguage(int index);
    // The alias dialog's result: blanks or the unchanged alias store nothing.
    Q_INVOKABLE void submitAlias(const QString &result);
    // The emoji sheet's choice: stores the emoji, then removes the picture avatar.
    Q_INVOKABLE void chooseEmoji(const QString &emoji);
    Q_INVOKABLE void removeAvatar();
    // A dropped or picked picture file; see readAvatarFile for what is taken.
    Q_INVOKABLE void useAvatarFile(const QString &path);
    // A dropped or picked file's address; only a local file is taken.
    Q_INVOKABLE void useDroppedAvatar(const QUrl &file);
    Q_INVOKABLE void setColorTagIndex(int index);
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
    Q_INVOKABLE void setMaxTrustedDevices(int count);
    Q_INVOKABLE void setRequireConsent(bool requireConsent);
    Q_INVOKABLE void setAutoAccept(bool enabled);
    // After the renewal was confirmed.
    Q_INVOKABLE void resetTlsIdentity();
    Q_INVOKABLE void clearCache();
    Q_INVOKABLE void openTrustedDevices();
    Q_INVOKABLE void openLicences();

Q_SIGNALS:
    void changed();
    void snackBar(const QString &text);
    void pushRequested(const QString &location);

private:
    void follow();
    void write(QCoro::Task<> task) const;
    QCoro::Task<> chooseEmojiThenClear(QString emoji);
    QCoro::Task<> takeAvatarFile(QString path);
    QCoro::Task<> renewTls(bool useHttps);
    QCoro::Task<> sweep();

    ProviderContainer &m_container;
    SettingsScreenHooks m_hooks;
    std::vector<Subscription> m_subscriptions;
};

} // namespace tembrel
