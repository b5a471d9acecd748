#pragma once

#include "features/settings/settings_section.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace tembrel {

// The device group: this device's alias, avatar (picture or emoji) and colour tag, and the avatar's sheets.
class SettingsDeviceSection : public SettingsSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings view model")
    Q_PROPERTY(IdentityState identityState READ identityState NOTIFY changed)
    Q_PROPERTY(QString alias READ alias NOTIFY changed)
    Q_PROPERTY(QString emoji READ emoji NOTIFY changed)
    Q_PROPERTY(QByteArray avatarBytes READ avatarBytes NOTIFY changed)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
    Q_PROPERTY(QString colorTag READ colorTag NOTIFY changed)
    Q_PROPERTY(int colorTagIndex READ colorTagIndex NOTIFY changed)
    Q_PROPERTY(QStringList settingsEmoji READ settingsEmoji CONSTANT)

public:
    // Where the stored identity stands.
    enum class IdentityState { Loading, Error, Loaded };
    Q_ENUM(IdentityState)

    explicit SettingsDeviceSection(ProviderContainer &container, QObject *parent = nullptr);

    IdentityState identityState() const;
    QString alias() const;
    QString emoji() const;
    QByteArray avatarBytes() const;
    bool hasAvatar() const;
    QString colorTag() const;
    int colorTagIndex() const;
    // The twelve emoji of the settings' emoji sheet.
    static QStringList settingsEmoji();

    // The alias dialog's result: blanks or the unchanged alias store nothing.
    Q_INVOKABLE void submitAlias(const QString &result);
    // The emoji sheet's choice: stores the emoji, then removes the picture avatar.
    Q_INVOKABLE void chooseEmoji(const QString &emoji);
    Q_INVOKABLE void removeAvatar();
    // Where an avatar picture comes from: it names the failure that is logged and shown.
    enum class AvatarSource { drop, pick };
    // A dropped or picked picture file; see readAvatarFile for what is taken.
    void useAvatarFile(const QString &path, AvatarSource source);
    // A dropped or picked file's address; only a local file is taken. A refused one is logged as
    // "avatar drop failed: …" or "avatar pick failed: …" and told in the snack bar.
    Q_INVOKABLE void useDroppedAvatar(const QUrl &file);
    Q_INVOKABLE void usePickedAvatar(const QUrl &file);
    // Asks the host's picker (found through `page`'s engine) for one picture; the chosen one is taken as above.
    Q_INVOKABLE void pickAvatar(QObject *page);
    Q_INVOKABLE void setColorTagIndex(int index);

private:
    QCoro::Task<> chooseEmojiThenClear(QString emoji);
    // Gives the refusal's text, or none once the picture is stored.
    QCoro::Task<QString> takeAvatarFile(QString path, AvatarSource source);
    void useAvatarUrl(const QUrl &file, AvatarSource source);
    // Logs why a picture was refused and gives the text the snack bar tells.
    static QString refuseAvatar(AvatarSource source, const QString &reason);
};

} // namespace tembrel
