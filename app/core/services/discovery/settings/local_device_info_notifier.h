#pragma once

#include "core/services/discovery/records/local_device_info.h"
#include "platform/async/serial_chain.h"
#include "platform/providers/providers.h"
#include "platform/settings/settings_store.h"

#include <QCoroTask>

#include <memory>

namespace tembrel {

// Loads this device's identity from the settings store when made, creating and storing the alias and the
// fingerprint on the first start, and persists each change. The state is loading until the load has finished
// (including the writes of a first start), then the identity; a failing settings file ends it in the error state.
//
// The setters store their value first and then publish the identity with it; called before the identity has
// loaded they store their value and then fail with StateError. Avatar changes run one after another.
// Event-loop thread only.
class LocalDeviceInfoNotifier : public StateNotifier<AsyncValue<LocalDeviceInfo>>
{
public:
    // The avatar file is "tembrel_avatar.png" in `avatarFolder`.
    LocalDeviceInfoNotifier(std::shared_ptr<SettingsStore> settings, QString avatarFolder);

    QCoro::Task<> setAlias(const QString &alias);
    QCoro::Task<> setEmoji(const QString &emoji);
    // Six upper-case hex digits, as the screens give it.
    QCoro::Task<> setColorTag(const QString &colorTag);

    // Scales the image to a 256-pixel-wide PNG, stores it and its hash, and publishes it. Bytes that are not an
    // image, or too large, fail with AvatarImageError and change nothing. When the file cannot be written, the
    // new hash is stored and published with the previous path.
    QCoro::Task<> setAvatarFromBytes(const QByteArray &bytes);
    // Deletes the avatar file and its keys.
    QCoro::Task<> clearAvatar();

    // The alias a fresh installation starts with: COMPUTERNAME when set, else the host name, else
    // "Tembrel Device".
    static QString defaultAlias();

private:
    QCoro::Task<> load();
    QCoro::Task<> setText(QString key, QString value, QString LocalDeviceInfo::*field);
    QCoro::Task<> changeAvatar(QByteArray bytes);
    QCoro::Task<> removeAvatar();
    void publish(const LocalDeviceInfo &next);
    const LocalDeviceInfo &loadedOrThrow() const;

    std::shared_ptr<SettingsStore> m_settings;
    QString m_avatarFile;
    SerialChain m_avatarChanges;
};

extern const StateNotifierProvider<LocalDeviceInfoNotifier> localDeviceInfoProvider;

} // namespace tembrel
