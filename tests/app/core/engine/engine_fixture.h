#pragma once

#include "core/engine/discovery_providers.h"
#include "core/engine/engine_setup.h"
#include "core/engine/transfer_service_providers.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/settings/settings_store.h"
#include "startup/app_start.h"
#include "tests/app/core/engine/fake_discovery.h"
#include "tests/platform/http/raw_http_client.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tembrel::test {

// One engine as the application builds it: the real providers over a real settings file and receive folder in
// a temporary HOME, the in-memory secret store, the server on a free port of 127.0.0.1, and discovery on the
// fake transport with HTTP that finds nobody.
class EngineFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (container)
            runTask(container->dispose());
        container.reset();
        spin(std::chrono::milliseconds(50));
    }

    QString supportDir() const { return home.filePath(QStringLiteral("support")); }
    QString receiveDir() const { return home.filePath(QStringLiteral("Downloads/Tembrel recibidos")); }
    QString assetsDir() const { return home.filePath(QStringLiteral("assets")); }

    // The settings file the engine will read, for values stored before it starts.
    std::shared_ptr<SettingsStore> storeBeforeStart() const
    {
        return std::make_shared<SettingsStore>(QDir(supportDir()).filePath(QStringLiteral("settings.json")));
    }

    // The set-up of an engine in this HOME, with discovery on the fake transport.
    EngineSetup setup() const
    {
        EngineSetup setup;
        setup.assetsDir = assetsDir();
        setup.supportDir = supportDir();
        setup.receiveDir = receiveDir();
        setup.port = 0;
        setup.bindAddress = QHostAddress(QHostAddress::LocalHost);
        setup.secrets = secrets;
        setup.extraOverrides = fakeDiscovery(transport);
        return setup;
    }

    void makeEngine() { container = std::make_unique<ProviderContainer>(engineOverrides(setup())); }

    // Builds the engine as the application starts it and waits for the server to listen; gives its port.
    quint16 startEngineAndWait()
    {
        if (!container)
            makeEngine();
        service = startApplication(*container);
        EXPECT_TRUE(waitUntil([&] { return service->server().isListening(); }, std::chrono::seconds(10)));
        return service->server().actualPort();
    }

    std::optional<RawResponse> call(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                                    const QByteArray &extraHeaders = {}, bool tls = false, int timeoutMs = 10000)
    {
        RawHttpClient client(service->server().actualPort(), tls);
        if (!client.connected())
            return std::nullopt;
        client.send(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return client.read(false, timeoutMs);
    }

    QTemporaryDir home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<FakeTransport> transport = [] {
        auto fake = std::make_shared<FakeTransport>();
        fake->address = QStringLiteral("127.0.0.1");
        return fake;
    }();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<TransferService> service;
};

inline QByteArray prepareBody(const QByteArray &fingerprint = "fp-sender")
{
    return "{\"info\":{\"alias\":\"Sala\",\"deviceModel\":null,\"deviceType\":\"desktop\",\"fingerprint\":\"" +
           fingerprint +
           "\",\"port\":54317,\"protocol\":\"http\"},\"files\":{\"f1\":{\"id\":\"f1\",\"fileName\":\"a.txt\","
           "\"size\":3}}}";
}

} // namespace tembrel::test
