/*
 * Shows and edits this device's stored identity, read from one provider. The getters fall back to
 * a default identity until one is loaded, so identityState() is what tells a blank alias from one
 * not yet there. Pictures from a drop, the picker or a path end in takeAvatarFile(), whose
 * returned text goes to writeThenTell(); the other edits go through write().
 */
#include "features/settings/settings_device_section.h"

#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/native_channels/native_picker.h"
#include "core/widgets/color_tags.h"
#include "features/settings/avatar_file.h"
#include "i18n/translations.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QQmlEngine>

namespace tembrel {
namespace {

// While loading, or after an error without a value, this gives a default LocalDeviceInfo, so the
// getters need no test of their own.
LocalDeviceInfo loadedIdentity(ProviderContainer &container)
{
    return container.read(localDeviceInfoProvider).valueOr({});
}

} // namespace

SettingsDeviceSection::SettingsDeviceSection(ProviderContainer &container, QObject *parent)
    : SettingsSection(container, parent)
{
    follow(localDeviceInfoProvider);
}

SettingsDeviceSection::IdentityState SettingsDeviceSection::identityState() const
{
    // The value is tested first: an identity holding both a value and an error counts as Loaded.
    const AsyncValue<LocalDeviceInfo> identity = m_container.read(localDeviceInfoProvider);
    if (identity.hasValue())
        return IdentityState::Loaded;
    return identity.hasError() ? IdentityState::Error : IdentityState::Loading;
}

QString SettingsDeviceSection::alias() const
{
    return loadedIdentity(m_container).alias;
}

QString SettingsDeviceSection::emoji() const
{
    return loadedIdentity(m_container).emoji;
}

QByteArray SettingsDeviceSection::avatarBytes() const
{
    const LocalDeviceInfo identity = loadedIdentity(m_container);
    // hasAvatar() guards the dereference; without a picture the bytes are empty.
    return identity.hasAvatar() ? *identity.avatarBytes : QByteArray();
}

bool SettingsDeviceSection::hasAvatar() const
{
    return loadedIdentity(m_container).hasAvatar();
}

QString SettingsDeviceSection::colorTag() const
{
    return loadedIdentity(m_container).colorTag;
}

int SettingsDeviceSection::colorTagIndex() const
{
    return tagIndexOf(colorTag());
}

QStringList SettingsDeviceSection::settingsEmoji()
{
    static const QStringList emoji{
        QStringLiteral("\U0001F4BB"), QStringLiteral("\U0001F5A5\uFE0F"), QStringLiteral("\U0001F4F1"),
        QStringLiteral("\U0001F4F2"), QStringLiteral("\u2328\uFE0F"),     QStringLiteral("\U0001F5B1\uFE0F"),
        QStringLiteral("\U0001F3A7"), QStringLiteral("\U0001F6DC"),       QStringLiteral("\U0001F4E1"),
        QStringLiteral("\U0001F680"), QStringLiteral("\u26A1"),           QStringLiteral("\U0001FA90")};
    return emoji;
}

void SettingsDeviceSection::submitAlias(const QString &result)
{
    // Trimmed before comparing, so "Desk" with spaces around it writes nothing when Desk is
    // stored.
    const QString alias = result.trimmed();
    if (alias.isEmpty() || alias == this->alias())
        return;
    write(m_container.notifier(localDeviceInfoProvider)->setAlias(alias));
}

void SettingsDeviceSection::chooseEmoji(const QString &emoji)
{
    write(chooseEmojiThenClear(emoji));
}

// Takes the emoji by value: the coroutine's frame must own it across the first co_await, when the
// caller's string may be gone.
QCoro::Task<> SettingsDeviceSection::chooseEmojiThenClear(QString emoji)
{
    const auto identity = m_container.notifier(localDeviceInfoProvider);
    co_await identity->setEmoji(emoji);
    // Runs only once the emoji is stored; if setEmoji throws, the picture stays.
    co_await identity->clearAvatar();
}

void SettingsDeviceSection::removeAvatar()
{
    write(m_container.notifier(localDeviceInfoProvider)->clearAvatar());
}

void SettingsDeviceSection::useAvatarFile(const QString &path, AvatarSource source)
{
    writeThenTell(takeAvatarFile(path, source));
}

void SettingsDeviceSection::useDroppedAvatar(const QUrl &file)
{
    useAvatarUrl(file, AvatarSource::drop);
}

void SettingsDeviceSection::usePickedAvatar(const QUrl &file)
{
    useAvatarUrl(file, AvatarSource::pick);
}

void SettingsDeviceSection::pickAvatar(QObject *page)
{
    const NativePicker picker = NativePicker::onEngine(page != nullptr ? qmlEngine(page) : nullptr);
    picker.pick(PickKind::Image, this, [this](QStringList paths) {
        // Empty paths are dropped first; of the rest only the first is used, and with none left
        // nothing changes and no refusal is shown.
        paths.removeAll(QString());
        if (!paths.isEmpty())
            useAvatarFile(paths.front(), AvatarSource::pick);
    });
}

void SettingsDeviceSection::useAvatarUrl(const QUrl &file, AvatarSource source)
{
    if (!file.isLocalFile()) {
        Q_EMIT snackBar(refuseAvatar(source, QStringLiteral("not a local file: %1").arg(file.toDisplayString())));
        return;
    }
    useAvatarFile(file.toLocalFile(), source);
}

QString SettingsDeviceSection::refuseAvatar(AvatarSource source, const QString &reason)
{
    logLine(kArea, (source == AvatarSource::drop ? QStringLiteral("avatar drop failed: %1")
                                                 : QStringLiteral("avatar pick failed: %1"))
                       .arg(reason));
    return t().common.error_unknown(reason);
}

QCoro::Task<QString> SettingsDeviceSection::takeAvatarFile(QString path, AvatarSource source)
{
    // Taken before the first co_await, so the container is not read again after it.
    const auto identity = m_container.notifier(localDeviceInfoProvider);
    AvatarFile file = co_await readAvatarFile(path);
    QString refusal = file.refusal;
    if (file.bytes) {
        try {
            co_await identity->setAvatarFromBytes(*file.bytes);
            co_return QString();
        } catch (...) {
            // The refusal is empty when there are bytes, so the reason for a failed store has to
            // come from here.
            refusal = errorText(std::current_exception());
        }
    }
    co_return refuseAvatar(source, refusal);
}

void SettingsDeviceSection::setColorTagIndex(int index)
{
    // The bounds test comes first because tagColors() is indexed directly; with -1 nothing is
    // stored.
    if (index >= 0 && index < tagColors().size())
        write(m_container.notifier(localDeviceInfoProvider)->setColorTag(tagOfColor(tagColors()[index])));
}

} // namespace tembrel
