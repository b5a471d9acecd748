/*
 * Starts the changes of the settings sections, with or without a text to report: a task that
 * yields a text is wrapped in a coroutine that waits for it and then calls back.
 */
#include "features/settings/settings_section.h"

#include "platform/async/guard.h"

#include <QPointer>

namespace tembrel {

const QString SettingsSection::kArea = QStringLiteral("settings");

SettingsSection::SettingsSection(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

SettingsSection::~SettingsSection() = default;

void SettingsSection::write(QCoro::Task<> task) const
{
    spawn(kArea, std::move(task));
}

void SettingsSection::writeThenTell(QCoro::Task<QString> task)
{
    // The qualifier is needed because the member hides the free function of the same name.
    tembrel::writeThenTell(kArea, this, std::move(task), [this](const QString &text) { Q_EMIT snackBar(text); });
}

namespace {

QCoro::Task<> tellWhenDone(QPointer<QObject> owner, QCoro::Task<QString> task,
                           std::function<void(const QString &)> tell)
{
    const QString text = co_await std::move(task);
    // The owner may be gone after the wait and `tell` may capture it; a task that threw never gets
    // here.
    if (owner && !text.isEmpty())
        tell(text);
}

} // namespace

void writeThenTell(const QString &area, QObject *owner, QCoro::Task<QString> task,
                   std::function<void(const QString &)> tell)
{
    spawn(area, tellWhenDone(QPointer<QObject>(owner), std::move(task), std::move(tell)));
}

} // namespace tembrel
