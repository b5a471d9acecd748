#pragma once

#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/records/prepare_upload.h"
#include "platform/http/http_server.h"
#include "platform/settings/settings_store.h"
#include "tests/app/qt_printers.h"
#include "tests/platform/http/raw_http_client.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

// Reaches the server's private steps that no route exposes on its own.
class TransferHttpServerTestAccess
{
public:
    static QCoro::Task<> whileFinalizing(TransferHttpServer &server, QString id, std::function<QCoro::Task<>()> step)
    {
        return server.whileFinalizing(std::move(id), std::move(step));
    }

    // The bytes the bodies read whole hold of the server's budget for them now.
    static qint64 bodyBytesHeld(const TransferHttpServer &server) { return server.m_bodyBudget.held(); }

    // As when the listener could not accept a connection.
    static void reportListenError(TransferHttpServer &server, const QString &error)
    {
        Q_EMIT server.m_listener->listenError(error);
    }
};

namespace test {

// A prepared session of one file "f".
struct Prepared
{
    QString sessionId;
    QString token;
};

// A prepare-upload body from one sender, and one announced file of it.
QByteArray prepareBody(const QByteArray &files, const QByteArray &fingerprint = "abc123");
QByteArray fileEntry(const QByteArray &id, const QByteArray &name, qint64 size, const QByteArray &extra = {});

// A real server on 127.0.0.1 (port 0) with its receive folder and settings file in a temporary HOME, and a clock
// the test moves by hand.
class ServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        receiveDir = home.path() + QStringLiteral("/Downloads/Tembrel recibidos");
        settings = std::make_unique<SettingsStore>(home.path() + QStringLiteral("/settings.json"));
    }

    void TearDown() override
    {
        if (server) {
            runTask(server->dispose());
            server.reset();
        }
        // History writes finish on the loop; waiters of a dropped write resume in a later turn.
        spin(std::chrono::milliseconds(100));
        settings.reset();
        spin(std::chrono::milliseconds(10));
    }

    // Loopback only, unless a test in its own network namespace asks for every interface.
    void startServer(ReceiveServerTimings timings = {}, bool manualClock = true,
                     const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        ServerClock clock = &Timestamp::now;
        if (manualClock)
            clock = [this] { return now; };
        server = std::make_unique<TransferHttpServer>(receiveDir, 0, settings.get(), timings, clock);
        server->setBindAddress(address);
        runTask(server->start());
        port = server->actualPort();
        ASSERT_NE(port, 0);
    }

    // Sends the bytes on a new connection and returns everything received until the server closes it.
    QByteArray exchange(const QByteArray &request, int timeoutMs = 10000)
    {
        RawHttpClient client(port, false);
        EXPECT_TRUE(client.connected());
        client.send(request);
        client.waitClosed(timeoutMs);
        return client.takeReceived();
    }

    std::optional<RawResponse> call(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                                    const QByteArray &extraHeaders = {})
    {
        RawHttpClient client(port, false);
        client.send(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return client.read();
    }

    // Announces one file "f" (prepareBody's sender) and returns its session and upload token.
    Prepared prepare(const QByteArray &name, qint64 size, const QByteArray &extra = {})
    {
        const auto answer =
            call("POST", "/api/tembrel/v1/prepare-upload", prepareBody(fileEntry("f", name, size, extra)));
        EXPECT_EQ(answer->status, 200) << answer->body;
        const auto parsed = PrepareUploadResponse::fromJson(*json::parse(std::string_view(answer->body)));
        return {parsed.sessionId, *parsed.files.find(QStringLiteral("f"))};
    }

    static QByteArray query(const Prepared &p, const QByteArray &extra = {})
    {
        return "?sessionId=" + p.sessionId.toUtf8() + "&fileId=f&token=" + p.token.toUtf8() + extra;
    }

    // Sends the head with the full length but only part of the body, and keeps the connection open.
    std::unique_ptr<RawHttpClient> startUpload(const Prepared &p, qint64 length, const QByteArray &first,
                                               const QByteArray &extra = {})
    {
        auto client = std::make_unique<RawHttpClient>(port, false);
        client->send("POST /api/tembrel/v1/upload" + query(p, extra) +
                     " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" + first);
        return client;
    }

    // Puts the browser's part folder on another volume (a folder in /dev/shm), so that a completed part cannot be
    // renamed into place and is copied there instead. False where no second volume is at hand.
    bool webPartsOnAnotherVolume()
    {
        if (!otherVolume)
            otherVolume.emplace(QStringLiteral("/dev/shm/tembrel-test-XXXXXX"));
        struct stat here = {};
        struct stat there = {};
        return otherVolume->isValid() && QDir().mkpath(receiveDir) &&
               ::stat(QFile::encodeName(receiveDir).constData(), &here) == 0 &&
               ::stat(QFile::encodeName(otherVolume->path()).constData(), &there) == 0 && here.st_dev != there.st_dev &&
               QFile::link(otherVolume->path(), receiveDir + QStringLiteral("/.tembrel-web-parts"));
    }

    template <typename T> std::shared_ptr<std::vector<T>> collect(EventStream<T> stream)
    {
        auto events = std::make_shared<std::vector<T>>();
        subscriptions.push_back(stream.subscribe(&context, [events](const T &event) { events->push_back(event); }));
        return events;
    }

    QTemporaryDir home;
    std::optional<QTemporaryDir> otherVolume;
    QString receiveDir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TransferHttpServer> server;
    quint16 port = 0;
    Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    QObject context;
    std::vector<Subscription> subscriptions;
};

inline QByteArray prepareBody(const QByteArray &files, const QByteArray &fingerprint)
{
    return "{\"info\":{\"alias\":\"Sala\",\"deviceModel\":null,\"deviceType\":\"desktop\",\"fingerprint\":\"" +
           fingerprint + "\",\"port\":54317,\"protocol\":\"http\"},\"files\":{" + files + "}}";
}

inline QByteArray fileEntry(const QByteArray &id, const QByteArray &name, qint64 size, const QByteArray &extra)
{
    return '"' + id + "\":{\"id\":\"" + id + "\",\"fileName\":\"" + name + "\",\"size\":" + QByteArray::number(size) +
           extra + '}';
}

} // namespace test
} // namespace tembrel
