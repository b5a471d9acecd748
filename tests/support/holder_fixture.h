#pragma once

#include "platform/errors/error_text.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/settings/settings_store.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tembrel::test {

// A real settings file in a temporary folder, and the in-memory secret store.
struct HolderFixture : ::testing::Test
{
    QTemporaryDir folder;
    QString settingsPath = folder.filePath(QStringLiteral("Tembrel/Tembrel/settings.json"));
    std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(settingsPath);
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    // Lets queued completions run, so nothing is left waiting when the test ends.
    void TearDown() override { spin(std::chrono::milliseconds(20)); }

    // As after a restart: the store is written out and read again from its file.
    void reopenSettings()
    {
        settings.reset();
        settings = std::make_shared<SettingsStore>(settingsPath);
    }

    QByteArray settingsFile() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Awaits the task and gives the text of what it threw, empty when it succeeded.
    static QString failureOf(QCoro::Task<> task)
    {
        return runTask([](QCoro::Task<> inner) -> QCoro::Task<QString> {
            try {
                co_await std::move(inner);
            } catch (...) {
                co_return errorText(std::current_exception());
            }
            co_return QString();
        }(std::move(task)));
    }
};

} // namespace tembrel::test
