/*
 * Turns the trusted devices provider's list into display rows and revokes single devices. The
 * provider's value, delivered at once and then on each change, goes through the screen model's
 * show to the list model, and the last list is kept so that a language switch can build the rows
 * again. Revoking only asks the notifier; it edits no row itself.
 */
#include "features/settings/trusted_devices_screen_model.h"

#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/utils/formatters.h"
#include "features/settings/settings_section.h"
#include "platform/async/guard.h"

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("trusted_devices");

constexpr int kMobileIcon = 59322;
constexpr int kTabletIcon = 58159;
constexpr int kComputerIcon = 58150;

} // namespace

TrustedDeviceListModel::TrustedDeviceListModel(QObject *parent) : KeyedListModel(kRoles.list(), parent)
{
}

void TrustedDeviceListModel::show(const QList<TrustedDevice> &devices)
{
    // Taken once, so that the ages of all rows count from the same moment.
    const Timestamp now = Timestamp::now();
    QList<KeyedRow> rows;
    for (const TrustedDevice &device : devices) {
        const QString name = device.alias.isEmpty() ? t().trusted_devices.device_no_name : device.alias;
        const auto age = std::chrono::milliseconds(device.addedAt.toDateTime().msecsTo(now.toDateTime()));
        rows.append({device.fingerprint,
                     {name, device.alias, device.deviceModel.value_or(QString()), iconCodePoint(device.deviceType),
                      shortFingerprint(device.fingerprint), relativeTime(age), device.fingerprint}});
    }
    setRows(std::move(rows));
}

QString TrustedDeviceListModel::shortFingerprint(const QString &fingerprint)
{
    // Shortening shows 8 + 1 + 4 = 13 characters, so up to 12 the full text is shorter; at 64, the
    // first 8 and last 4 remain.
    if (fingerprint.size() < 13)
        return fingerprint;
    return fingerprint.left(8) + QChar(0x2026) + fingerprint.right(4);
}

int TrustedDeviceListModel::iconCodePoint(const QString &deviceType)
{
    if (deviceType == QLatin1String("mobile"))
        return kMobileIcon;
    if (deviceType == QLatin1String("tablet"))
        return kTabletIcon;
    // Any other type, an empty one included, gets the computer icon.
    return kComputerIcon;
}

TrustedDevicesScreenModel::TrustedDevicesScreenModel(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    m_trusted = m_container.listen(
        trustedDevicesProvider,
        [this](const auto &, const QList<TrustedDevice> &devices) { guard(kArea, [&] { show(devices); }); },
        Fire::Immediately);
    // The rows' texts (the no-name text, the age) are built here, so a language switch builds them again.
    connect(&LocaleSettings::instance(), &LocaleSettings::providerTableChanged, this,
            [this] { guard(kArea, [&] { show(m_shown); }); });
}

void TrustedDevicesScreenModel::show(const QList<TrustedDevice> &devices)
{
    // Must be read before the list is replaced, or the comparison below could not notice the
    // change.
    const bool wasEmpty = empty();
    // On a language switch `devices` is m_shown itself; QList bears the self-assignment.
    m_shown = devices;
    m_devices.show(devices);
    if (empty() != wasEmpty)
        Q_EMIT emptyChanged();
}

void TrustedDevicesScreenModel::revoke(const QString &fingerprint, const QString &alias)
{
    writeThenTell(kArea, this, untrust(fingerprint, alias), [this](const QString &text) { Q_EMIT snackBar(text); });
}

// The strings are copies because the coroutine can outlast the references given to revoke. The
// text is reached only if untrust did not throw.
QCoro::Task<QString> TrustedDevicesScreenModel::untrust(QString fingerprint, QString alias)
{
    co_await m_container.notifier(trustedDevicesProvider)->untrust(fingerprint);
    co_return t().trusted_devices.revoked_snackbar(alias);
}

} // namespace tembrel
