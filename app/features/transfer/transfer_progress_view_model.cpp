/*
 * Turns progress events into the texts and numbers the transfer sheet binds to. The constructor
 * listens to the progress and speed unit providers; apply copies an event into plain fields, and
 * the getters compute from those fields whenever they are read. A new event, unit, language or
 * pause state emits the one signal changed, so the whole sheet is read again.
 */
#include "features/transfer/transfer_progress_view_model.h"

#include "core/engine/transfer_service_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/services/preferences/display_preferences.h"
#include "core/utils/formatters.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"

#include <algorithm>

namespace tembrel {

namespace {

const QString kDash = QStringLiteral("\u2014");

} // namespace

TransferProgressViewModel::TransferProgressViewModel(PageContext context, std::shared_ptr<ScreenNavigation> navigation,
                                                     QObject *parent)
    : PageViewModel(context, QStringLiteral("transfer"), parent), m_navigation(std::move(navigation))
{
    m_progressSub = container().listen(transferProgressProvider, [this](const AsyncValue<TransferProgress> &next) {
        // A loading or failed value can still carry an earlier event, so it is skipped and the
        // sheet keeps its last figures.
        if (const TransferProgress *event = next.valueOrNull(); event && !next.isLoading() && !next.hasError())
            apply(*event);
    });
    const auto unit = container().notifier(speedUnitProvider);
    m_unit = unit->state();
    m_unitSub = unit->addListener([this](SpeedUnit next) {
        m_unit = next;
        Q_EMIT changed();
    });
    connect(&LocaleSettings::instance(), &LocaleSettings::providerTableChanged, this,
            &TransferProgressViewModel::changed);
}

TransferProgressViewModel::~TransferProgressViewModel()
{
    // Both callbacks capture this and write its fields, so they are cancelled before those fields
    // are destroyed.
    m_progressSub.cancel();
    m_unitSub.cancel();
}

void TransferProgressViewModel::apply(const TransferProgress &event)
{
    m_hasEvent = true;
    m_preparing = event.fileId.isEmpty();
    m_doneBytes = event.received;
    m_totalBytes = event.total;
    m_bytesPerSecond = event.bytesPerSecond;
    Q_EMIT changed();
}

QString TransferProgressViewModel::label() const
{
    if (!m_hasEvent)
        return QStringLiteral("\u2026");
    const Translations &texts = LocaleSettings::instance().providerTable();
    return m_preparing ? texts.transfer.preparing : texts.transfer.file_label;
}

QString TransferProgressViewModel::bytesText() const
{
    const Translations &texts = LocaleSettings::instance().providerTable();
    return formatBytesLocalised(m_doneBytes, texts) + QStringLiteral(" / ") + formatBytesLocalised(m_totalBytes, texts);
}

double TransferProgressViewModel::progress() const
{
    if (m_totalBytes <= 0)
        return 0;
    return std::clamp(static_cast<double>(m_doneBytes) / static_cast<double>(m_totalBytes), 0.0, 1.0);
}

QString TransferProgressViewModel::speedText() const
{
    return m_paused ? kDash : formatSpeedInUnit(m_bytesPerSecond, m_unit);
}

QString TransferProgressViewModel::etaText() const
{
    const std::optional<std::chrono::seconds> left =
        m_paused ? std::nullopt : remainingTime(m_totalBytes - m_doneBytes, m_bytesPerSecond);
    if (!left)
        return kDash;
    const qint64 whole = left->count();
    // 3725 seconds give 3725 / 60 = 62 and 3725 % 60 = 5, padded to "62:05"; minutes are not
    // folded into hours.
    return QString::number(whole / 60) + u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void TransferProgressViewModel::togglePause()
{
    // Events still reach apply while paused, so bytes and progress keep moving and the speed is up
    // to date on resuming.
    m_paused = !m_paused;
    Q_EMIT changed();
}

void TransferProgressViewModel::cancel()
{
    m_navigation->popOr(QStringLiteral("/queue"));
}

} // namespace tembrel
