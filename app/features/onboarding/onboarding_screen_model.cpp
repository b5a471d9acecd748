/*
 * Brings the local identity into the set-up slide's fields and writes the edited fields back. The
 * constructor takes an identity that has loaded, or listens for one; onIdentity() then fills the
 * untouched fields and starts a finish that was asked for meanwhile. finish() marks the model
 * busy, and runFinish() makes the writes one after another as a coroutine that can outlive the
 * model.
 */
#include "features/onboarding/onboarding_screen_model.h"

#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/widgets/color_tags.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QPointer>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("onboarding");

// Runs one identity write; a failure is logged and the finish goes on.
QCoro::Task<> writeLogged(QCoro::Task<> write, const char *what)
{
    // A failed write throws at the `co_await`, so that has to stand inside the try. `what` is a
    // bare pointer read after a suspension: pass a string literal, as the calls below do.
    try {
        co_await std::move(write);
    } catch (...) {
        logLine(
            kArea,
            QStringLiteral("storing the %1 failed: %2").arg(QLatin1String(what), errorText(std::current_exception())));
    }
}

} // namespace

OnboardingScreenModel::OnboardingScreenModel(ProviderContainer &container, FlagSetter setFlag,
                                             std::function<void()> finished, QObject *parent)
    : QObject(parent), m_container(container), m_setFlag(std::move(setFlag)), m_finished(std::move(finished))
{
    const AsyncValue<LocalDeviceInfo> identity = m_container.read(localDeviceInfoProvider);
    if (const LocalDeviceInfo *loaded = identity.valueOrNull()) {
        m_alias = loaded->alias;
        m_emoji = loaded->emoji;
        m_color = colorOfTag(loaded->colorTag);
        m_prefilled = true;
    }
    // Ready means no longer loading, so a failed load counts too; without a value the fields keep
    // their defaults.
    m_ready = !identity.isLoading();
    if (!m_ready) {
        m_identity =
            m_container.listen(localDeviceInfoProvider, [this](const auto &, const AsyncValue<LocalDeviceInfo> &next) {
                guard(kArea, [&] { onIdentity(next); });
            });
    }
}

void OnboardingScreenModel::onIdentity(const AsyncValue<LocalDeviceInfo> &identity)
{
    if (identity.isLoading())
        return;
    m_ready = true;
    if (const LocalDeviceInfo *loaded = identity.valueOrNull(); loaded && !m_prefilled)
        prefill(*loaded);
    Q_EMIT changed();
    // Runs after the prefill, so untouched fields are stored as loaded and not as defaults. The
    // request is cleared as it is read: the listener stays, and a later identity change would
    // otherwise start a second run.
    if (std::exchange(m_finishAsked, false))
        spawn(kArea, runFinish());
}

void OnboardingScreenModel::prefill(const LocalDeviceInfo &identity)
{
    m_prefilled = true;
    // A name of spaces only counts as not typed and is replaced.
    if (m_alias.trimmed().isEmpty())
        m_alias = identity.alias;
    if (!m_emojiChosen)
        m_emoji = identity.emoji;
    if (!m_colorChosen)
        m_color = colorOfTag(identity.colorTag);
}

void OnboardingScreenModel::setAlias(const QString &alias)
{
    if (alias == m_alias)
        return;
    m_alias = alias;
    Q_EMIT changed();
}

int OnboardingScreenModel::selectedColorIndex() const
{
    return int(tagColors().indexOf(m_color));
}

void OnboardingScreenModel::chooseEmoji(const QString &emoji)
{
    m_emoji = emoji;
    m_emojiChosen = true;
    Q_EMIT changed();
}

void OnboardingScreenModel::chooseColor(const QColor &color)
{
    // QColor's equality also compares the colour model and alpha, so an HSV or translucent colour
    // would not be found among opaque RGB swatches by selectedColorIndex().
    m_color = color.toRgb();
    m_color.setAlpha(255);
    m_colorChosen = true;
    Q_EMIT changed();
}

void OnboardingScreenModel::finish()
{
    if (m_finishing)
        return;
    // Busy from the press on, also while the finish waits for the identity.
    m_finishing = true;
    Q_EMIT changed();
    if (!m_ready) {
        m_finishAsked = true;
        return;
    }
    spawn(kArea, runFinish());
}

QCoro::Task<> OnboardingScreenModel::runFinish()
{
    // The model may be destroyed during any `co_await`. What is needed later is therefore copied
    // to locals first, and members are reached only through `self`, which turns null with the
    // model.
    QPointer<OnboardingScreenModel> self(this);
    // The values as the set-up slide shows them now; the writes follow in this order.
    const QString alias = m_alias.trimmed();
    const QString emoji = m_emoji;
    const QString tag = tagOfColor(m_color);
    const auto identity = m_container.notifier(localDeviceInfoProvider);
    const FlagSetter setFlag = m_setFlag;
    // A blank name is not written, so the stored alias stays.
    if (!alias.isEmpty())
        co_await writeLogged(identity->setAlias(alias), "alias");
    co_await writeLogged(identity->setEmoji(emoji), "emoji");
    co_await writeLogged(identity->setColorTag(tag), "colour tag");
    try {
        // The flag comes last, once each identity write has been tried.
        co_await setFlag(true);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        logLine(kArea, QStringLiteral("storing the onboarding flag failed: %1").arg(error));
        if (self) {
            // Lifts the busy state so that finish() accepts another press; after a success it
            // stays set.
            self->m_finishing = false;
            Q_EMIT self->changed();
            Q_EMIT self->finishFailed(error);
        }
        co_return;
    }
    // Nothing may touch the model after this call, since the callback can leave the page that owns
    // it.
    if (self && self->m_finished)
        self->m_finished();
}

} // namespace tembrel
