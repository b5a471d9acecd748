#pragma once

#include "core/engine/discovery_providers.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/settings/settings_store.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel::test {

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The providers the screens read, over a real settings file in a temporary HOME and the in-memory secret
// store; the local address that discovery reports is the test's to choose.
class ScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
        QDir().mkpath(home.filePath(QStringLiteral("support")));
    }

    void TearDown() override
    {
        if (container)
            runTask(container->dispose());
        container.reset();
        store.reset();
        spin(std::chrono::milliseconds(20));
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("support/settings.json")); }
    // Where the providers' settings file is; settingsPath() unless a test moves it.
    QString settingsFile;

    void makeContainer(std::optional<QString> localIp = std::nullopt, std::vector<ProviderOverride> extra = {})
    {
        store = std::make_shared<SettingsStore>(settingsFile.isEmpty() ? settingsPath() : settingsFile);
        std::optional<DiscoveryState> discovery;
        if (localIp) {
            discovery.emplace();
            discovery->localIp = *localIp;
        }
        std::vector<ProviderOverride> overrides{
            settingsStoreProvider.overrideWithValue(store),
            secretStoreProvider.overrideWithValue(std::static_pointer_cast<SecretStore>(secrets)),
            discoveryStateValueProvider.overrideWithValue(discovery)};
        for (ProviderOverride &override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    LocalDeviceInfo identityLoaded() { return runTask(container->whenReady(localDeviceInfoProvider)); }

    // The settings file as a fresh start would read it, once every write so far has reached it.
    std::unique_ptr<SettingsStore> fileOnDisk()
    {
        spin(std::chrono::milliseconds(50));
        runTask(store->setString(QStringLiteral("test.flush"), QStringLiteral("x")));
        return std::make_unique<SettingsStore>(settingsPath());
    }

    QTemporaryDir home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<SettingsStore> store;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace tembrel::test
