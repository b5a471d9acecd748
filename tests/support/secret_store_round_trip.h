#pragma once

#include "platform/secrets/secret_store.h"
#include "tests/support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tembrel::test {

// What one operation ended with, as a comparable text: the value read, "absent", "done" or "unavailable".
inline QCoro::Task<QString> describe(QCoro::Task<std::optional<QString>> read)
{
    try {
        const auto text = co_await std::move(read);
        co_return text ? *text : QStringLiteral("absent");
    } catch (const SecretStoreUnavailable &) {
        co_return QStringLiteral("unavailable");
    }
}

inline QCoro::Task<QString> describe(QCoro::Task<> change)
{
    try {
        co_await std::move(change);
        co_return QStringLiteral("done");
    } catch (const SecretStoreUnavailable &) {
        co_return QStringLiteral("unavailable");
    }
}

// The round trip every secret store must pass: a secret beyond ASCII, replaced, read back, removed.
inline void expectRoundTrip(SecretStore &store)
{
    const QString name = QStringLiteral("tembrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString secret = QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIIE…ü\n-----END PRIVATE KEY-----\n");
    EXPECT_EQ(runTask(describe(store.read(name))), QStringLiteral("absent"));
    EXPECT_EQ(runTask(describe(store.write(name, QStringLiteral("first")))), QStringLiteral("done"));
    EXPECT_EQ(runTask(describe(store.write(name, secret))), QStringLiteral("done"));
    EXPECT_EQ(runTask(describe(store.read(name))), secret);
    EXPECT_EQ(runTask(describe(store.remove(name))), QStringLiteral("done"));
    EXPECT_EQ(runTask(describe(store.read(name))), QStringLiteral("absent"));
    EXPECT_EQ(runTask(describe(store.remove(name))), QStringLiteral("done")) << "removing an absent entry";
}

} // namespace tembrel::test
