#include "features/settings/settings_section.h"

#include "platform/async/guard.h"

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

} // namespace tembrel
