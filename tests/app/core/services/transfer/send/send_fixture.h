/*
 * Runs real sends of a TransferClient against a scripted FaultReceiver and keeps what came out of
 * them. start() hands back the running task, so a test can cancel or close midway, while send()
 * waits for the end and turns a thrown error into text. Both use the same client, whose events are
 * logged from construction on, before a send can begin. Events reach the log through the event
 * loop, so a test waits for them instead of reading the log straight after a call.
 */
#pragma once

#include "fault_receiver.h"

#include "core/services/transfer/send/transfer_client.h"
#include "platform/errors/error_text.h"
#include "tests/support/peers.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tembrel::test {

using namespace std::chrono_literals;
using Fault = FaultReceiver::Fault;
using Action = FaultReceiver::Action;

// Durations short enough for the suite, in the same proportions as the real ones where they matter.
inline SendClientTimings fastTimings()
{
    SendClientTimings timings;
    timings.stallWhileSending = 300ms;
    timings.stallWhileIdle = 400ms;
    timings.prepareTimeout = 400ms;
    timings.watchdogPeriod = 50ms;
    timings.statusQueryTimeout = 300ms;
    timings.answerWaitAfterBody = 5s;
    timings.backoffBase = 10ms;
    timings.backoffCap = 160ms;
    timings.infoProbeTimeout = 300ms;
    timings.cancelNotifyTimeout = 500ms;
    timings.closeWait = 500ms;
    timings.progressInterval = 10ms;
    return timings;
}

// Every event the client publishes, in arrival order.
struct EventLog
{
    QObject context;
    QStringList order; // "started", "progress", "completed", "failed"
    QList<TransferSendStarted> started;
    QList<TransferSendProgress> progress;
    QList<TransferSendFailed> failed;
    std::vector<Subscription> subscriptions;

    // The handlers capture this, so the log must stay where it is while subscribed; its QObject
    // member already rules out copying.
    void follow(const TransferClient &client)
    {
        subscriptions.push_back(client.started().subscribe(&context, [this](const TransferSendStarted &e) {
            order << QStringLiteral("started");
            started << e;
        }));
        subscriptions.push_back(client.progress().subscribe(&context, [this](const TransferSendProgress &e) {
            order << QStringLiteral("progress");
            progress << e;
        }));
        subscriptions.push_back(client.completed().subscribe(
            &context, [this](const TransferSendCompleted &) { order << QStringLiteral("completed"); }));
        subscriptions.push_back(client.failed().subscribe(&context, [this](const TransferSendFailed &e) {
            order << QStringLiteral("failed");
            failed << e;
        }));
    }
};

// The outcome of one send: empty error on success, else the error's text form.
struct SendOutcome
{
    bool ok = false;
    QString error;
};

// Catches whatever the send throws, so a failed send reaches the test as a value and cannot escape
// through runTask.
inline QCoro::Task<SendOutcome> outcomeOf(QCoro::Task<TransferSendCompleted> send)
{
    try {
        co_await std::move(send);
        co_return SendOutcome{true, {}};
    } catch (...) {
        co_return SendOutcome{false, errorText(std::current_exception())};
    }
}

class SendClientFixture : public ::testing::Test
{
protected:
    explicit SendClientFixture(SendClientTimings timings = fastTimings())
        : client(std::make_unique<TransferClient>(TransferClientOptions{timings, {}}))
    {
        events.follow(*client);
    }

    QString makeFile(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray content(size, Qt::Uninitialized);
        // The quotient shifts the pattern, which would otherwise repeat every 256 bytes: byte 0 is
        // 0, but byte 256 is (1792 + 1) & 0xff = 1. Content written at a wrong offset therefore
        // shows up in a comparison.
        for (qint64 i = 0; i < size; ++i) {
            content[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        }
        file.write(content);
        return path;
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QCoro::Task<TransferSendCompleted> start(QList<SendFile> files, PinPrompt onPin = {}, int parallel = 2,
                                             std::optional<QString> pin = std::nullopt)
    {
        // Tests that expect no PIN demand may leave the prompt out; a default-constructed answer
        // then stands in for the user.
        if (!onPin) {
            onPin = [](bool) -> QCoro::Task<PinAnswer> { co_return PinAnswer{}; };
        }
        return client->sendFiles(std::move(files), peer.device(), false, parallel, std::move(pin), std::move(onPin),
                                 testSender());
    }

    SendOutcome send(QList<SendFile> files, PinPrompt onPin = {}, int parallel = 2)
    {
        return runTask(outcomeOf(start(std::move(files), std::move(onPin), parallel)), 60s);
    }

    // The id of the send that started last (events arrive one turn late).
    QString lastSendId()
    {
        EXPECT_TRUE(waitUntil([&] { return !events.started.isEmpty(); }));
        // A failed EXPECT does not stop the test, so the empty list is handled here before back()
        // is called.
        return events.started.isEmpty() ? QString() : events.started.back().sendId;
    }

    // Members are destroyed from the last to the first: the log drops its subscriptions while the
    // client still exists, and the directory outlives them all.
    QTemporaryDir dir;
    FaultReceiver peer;
    std::unique_ptr<TransferClient> client;
    EventLog events;
};

inline SendFile fileEntry(const QString &path, std::optional<QString> relative = std::nullopt)
{
    // The last field marks a folder; here it is false, for a plain file.
    return SendFile{path, std::move(relative), false};
}

inline QString stateText(const QString &message)
{
    return QStringLiteral("Bad state: ") + message;
}

} // namespace tembrel::test
