/*
 * Loads, publishes and changes the identity of this device, from alias and fingerprint to avatar.
 * The constructor starts load(), which fills gaps with defaults and moves the state from loading
 * to data or to an error. Later changes are written to the settings store first, then applied to
 * the current state and published. The coroutines hold a QPointer to the notifier and test it
 * before they touch the state, because the notifier can go while a write runs.
 */
#include "core/services/discovery/settings/local_device_info_notifier.h"

#include "core/services/discovery/records/avatar_image.h"
#include "core/utils/app_paths.h"
#include "core/utils/sha256_hex.h"
#include "core/utils/store_providers.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSysInfo>
#include <QtConcurrent>

#include <openssl/rand.h>

#include <vector>

namespace tembrel {

namespace {

const QString logArea = QStringLiteral("discovery");

const QString aliasKey = QStringLiteral("tembrel.device.alias");
const QString fingerprintKey = QStringLiteral("tembrel.device.fingerprint");
const QString emojiKey = QStringLiteral("tembrel.device.emoji");
const QString colorTagKey = QStringLiteral("tembrel.device.colorTag");
const QString avatarPathKey = QStringLiteral("tembrel.device.avatarPath");
const QString avatarHashKey = QStringLiteral("tembrel.device.avatarHash");

const QString defaultEmoji = QStringLiteral("💻");
const QString defaultColorTag = QStringLiteral("0686D4");
const QString fallbackAlias = QStringLiteral("Tembrel Device");
const QString unknownModel = QStringLiteral("Unknown");
const QString avatarFileName = QStringLiteral("tembrel_avatar.png");

constexpr int fingerprintSeedBytes = 32;
constexpr int fingerprintDigits = 32;

// A stored text, or none when absent or of another kind (logged; the caller then treats it as absent).
std::optional<QString> storedText(const SettingsStore &settings, const QString &key)
{
    try {
        return settings.getString(key);
    } catch (const SettingKindError &error) {
        logLine(logArea, QStringLiteral("stored identity value ignored: %1").arg(errorText(error)));
        return std::nullopt;
    }
}

QString generateFingerprint()
{
    unsigned char seed[fingerprintSeedBytes];
    // RAND_bytes gives 1 on success alone. The throw ends in load(), which publishes it as the
    // error state.
    if (RAND_bytes(seed, fingerprintSeedBytes) != 1)
        throw std::runtime_error("the system's secure random source failed; no fingerprint can be made");
    // SHA-256 gives 64 hex digits; the first 32 are kept, which is 128 bits.
    return sha256Hex(QByteArrayView(seed, fingerprintSeedBytes)).left(fingerprintDigits);
}

QString defaultDeviceModel()
{
    const QString model = QSysInfo::prettyProductName().trimmed();
    return model.isEmpty() ? unknownModel : model;
}

// The stored avatar file's bytes, or none when it is missing, unreadable or larger than peers accept.
std::optional<QByteArray> readAvatarFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > AvatarImage::maxPngBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the cap is asked for, so a file that grew after the size check shows up
    // as too large instead of being cut.
    QByteArray bytes = file.read(AvatarImage::maxPngBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > AvatarImage::maxPngBytes)
        return std::nullopt;
    return bytes;
}

// Replaces the avatar file as a whole, so a crash never leaves half an image. Returns the error, empty on success.
QString writeAvatarFile(const QString &path, const QByteArray &png)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    // QSaveFile writes to a temporary file and commit() renames it. Leaving earlier, as after a
    // short write, discards it and the old image stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return file.errorString();
    return {};
}

struct EncodedAvatar
{
    AvatarImage avatar;
    std::string error;
};

// The tasks already run, since QCoro starts them when they are made; this waits for them in turn.
// The first failure goes to the caller, and the rest are no longer awaited.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    for (auto &task : tasks)
        co_await std::move(task);
}

} // namespace

LocalDeviceInfoNotifier::LocalDeviceInfoNotifier(std::shared_ptr<SettingsStore> settings, QString avatarFolder)
    : StateNotifier(AsyncValue<LocalDeviceInfo>::loading()), m_settings(std::move(settings)),
      m_avatarFile(avatarFolder + QLatin1Char('/') + avatarFileName)
{
    // Stands in the body because load() runs at once up to its first suspension and needs the
    // members set.
    spawn(logArea, load());
}

QString LocalDeviceInfoNotifier::defaultAlias()
{
    // Windows sets COMPUTERNAME; where it is absent the host name is used. A name of blanks counts
    // as none after trimming.
    const QString computerName = qEnvironmentVariable("COMPUTERNAME").trimmed();
    if (!computerName.isEmpty())
        return computerName;
    const QString hostName = QSysInfo::machineHostName().trimmed();
    return hostName.isEmpty() ? fallbackAlias : hostName;
}

QCoro::Task<> LocalDeviceInfoNotifier::load()
{
    QPointer<LocalDeviceInfoNotifier> self(this);
    // Its own share of the store keeps the store alive across the wait, even when the notifier is
    // destroyed.
    const auto settings = m_settings;
    try {
        LocalDeviceInfo info;
        std::vector<QCoro::Task<>> firstStartWrites;
        info.alias = storedText(*settings, aliasKey).value_or(QString());
        // A stored alias or fingerprint that is empty or of another kind is replaced and written
        // back; the emoji and colour defaults below are used without being stored.
        if (info.alias.isEmpty()) {
            info.alias = defaultAlias();
            firstStartWrites.push_back(settings->setString(aliasKey, info.alias));
        }
        info.fingerprint = storedText(*settings, fingerprintKey).value_or(QString());
        if (info.fingerprint.isEmpty()) {
            info.fingerprint = generateFingerprint();
            firstStartWrites.push_back(settings->setString(fingerprintKey, info.fingerprint));
        }
        info.deviceModel = defaultDeviceModel();
        info.emoji = storedText(*settings, emojiKey).value_or(defaultEmoji);
        info.colorTag = storedText(*settings, colorTagKey).value_or(defaultColorTag);

        const std::optional<QString> path = storedText(*settings, avatarPathKey);
        const QString hash = storedText(*settings, avatarHashKey).value_or(QString());
        // Path and hash are both needed, and the hash is taken over only with the bytes read, so
        // the loaded identity does not name a picture it does not hold.
        if (path && !hash.isEmpty())
            info.avatarBytes = readAvatarFile(*path);
        if (info.avatarBytes) {
            info.avatarHash = hash;
            info.avatarPath = path;
        }

        // Published only once stored, so peers never learn a fingerprint that the next start would replace.
        co_await awaitAll(std::move(firstStartWrites));
        if (self)
            self->publish(info);
    } catch (...) {
        if (self)
            self->setState(AsyncValue<LocalDeviceInfo>::error(std::current_exception()));
    }
}

void LocalDeviceInfoNotifier::publish(const LocalDeviceInfo &next)
{
    setState(AsyncValue<LocalDeviceInfo>::data(next));
}

// The reference points into the current state, so copy what is needed before publishing the next
// one.
const LocalDeviceInfo &LocalDeviceInfoNotifier::loadedOrThrow() const
{
    if (!state().hasValue())
        throw StateError(QStringLiteral("the local device identity has not loaded"));
    return state().value();
}

// Takes its texts by value, so the coroutine owns them across the wait; setAlias() and its
// siblings may therefore pass on references.
QCoro::Task<> LocalDeviceInfoNotifier::setText(QString key, QString value, QString LocalDeviceInfo::*field)
{
    QPointer<LocalDeviceInfoNotifier> self(this);
    co_await m_settings->setString(key, value);
    if (!self)
        co_return;
    // Read after the write, not before: if the emoji changes while an alias is being written, the
    // copy taken here already has the new emoji.
    LocalDeviceInfo next = self->loadedOrThrow();
    next.*field = value;
    self->publish(next);
}

QCoro::Task<> LocalDeviceInfoNotifier::setAlias(const QString &alias)
{
    return setText(aliasKey, alias, &LocalDeviceInfo::alias);
}

QCoro::Task<> LocalDeviceInfoNotifier::setEmoji(const QString &emoji)
{
    return setText(emojiKey, emoji, &LocalDeviceInfo::emoji);
}

QCoro::Task<> LocalDeviceInfoNotifier::setColorTag(const QString &colorTag)
{
    return setText(colorTagKey, colorTag, &LocalDeviceInfo::colorTag);
}

QCoro::Task<> LocalDeviceInfoNotifier::setAvatarFromBytes(const QByteArray &bytes)
{
    QPointer<LocalDeviceInfoNotifier> self(this);
    // The work may start after this call returns, so it holds its own bytes and tests self. The
    // lambda only passes the task on; changeAvatar() keeps the bytes in its own parameter.
    return m_avatarChanges.run([self, bytes]() -> QCoro::Task<> {
        if (!self)
            throw StateError(QStringLiteral("the local device identity is gone"));
        return self->changeAvatar(bytes);
    });
}

QCoro::Task<> LocalDeviceInfoNotifier::changeAvatar(QByteArray bytes)
{
    QPointer<LocalDeviceInfoNotifier> self(this);
    // Taken now, so that after the encoding the file and the settings can be written even if the
    // notifier is gone; just the publishing is skipped then.
    const auto settings = m_settings;
    const QString file = m_avatarFile;
    // Decoding a large photo would stall the loop; the worker gets its own copy and hands back a result, since a
    // worker's exception does not cross into the coroutine.
    QFuture<EncodedAvatar> encoding = QtConcurrent::run([bytes]() -> EncodedAvatar {
        try {
            return {AvatarImage::fromBytes(bytes), {}};
        } catch (const std::exception &error) {
            return {{}, error.what()};
        }
    });
    const EncodedAvatar encoded = co_await encoding;
    // Thrown before anything is written, so an image that cannot be decoded leaves the old avatar
    // in place.
    if (!encoded.error.empty())
        throw AvatarImageError(encoded.error);
    const AvatarImage &avatar = encoded.avatar;
    const QString writeError = writeAvatarFile(file, avatar.png);
    std::vector<QCoro::Task<>> writes;
    writes.push_back(settings->setString(avatarHashKey, avatar.hash));
    if (writeError.isEmpty())
        writes.push_back(settings->setString(avatarPathKey, file));
    else
        logLine(logArea, QStringLiteral("the avatar file %1 could not be written: %2").arg(file, writeError));
    co_await awaitAll(std::move(writes));
    if (!self)
        co_return;
    LocalDeviceInfo next = self->loadedOrThrow();
    next.avatarHash = avatar.hash;
    next.avatarBytes = avatar.png;
    if (writeError.isEmpty())
        next.avatarPath = file;
    self->publish(next);
}

QCoro::Task<> LocalDeviceInfoNotifier::clearAvatar()
{
    QPointer<LocalDeviceInfoNotifier> self(this);
    return m_avatarChanges.run([self]() -> QCoro::Task<> {
        if (!self)
            throw StateError(QStringLiteral("the local device identity is gone"));
        return self->removeAvatar();
    });
}

QCoro::Task<> LocalDeviceInfoNotifier::removeAvatar()
{
    QPointer<LocalDeviceInfoNotifier> self(this);
    // The path comes from the store, as in load(), so removal works on the file the next start
    // would read.
    const std::optional<QString> path = storedText(*m_settings, avatarPathKey);
    if (path && QFileInfo::exists(*path))
        QFile::remove(*path); // a file that stays is harmless: without its keys it is never read
    std::vector<QCoro::Task<>> writes;
    writes.push_back(m_settings->remove(avatarHashKey));
    writes.push_back(m_settings->remove(avatarPathKey));
    co_await awaitAll(std::move(writes));
    if (!self)
        co_return;
    self->publish(self->loadedOrThrow().withoutAvatar());
}

const StateNotifierProvider<LocalDeviceInfoNotifier> localDeviceInfoProvider(
    [](const Ref &ref) {
        return std::make_shared<LocalDeviceInfoNotifier>(ref.read(settingsStoreProvider), appSupportDir());
    },
    QStringLiteral("localDeviceInfo"));

} // namespace tembrel
