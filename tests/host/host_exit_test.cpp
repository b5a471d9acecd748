#include "tests/app/discovery/netns/netns_lab.h"
#include "tests/platform/http/raw_http_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kHost = QStringLiteral(TEMBREL_HOST_PATH);

// The host on the offscreen platform, started from a working folder of its own.
struct HostRun
{
    QTemporaryDir workingFolder;
    QTemporaryDir home;
    QProcess process;

    explicit HostRun(const QString &program)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingFolder.path());
        process.start(program, {});
    }
    ~HostRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

// The application binds TCP and UDP 54317 and announces itself, so it runs in a network namespace of its own,
// linked to one peer namespace so that discovery has an interface.
TEST(Host, ServesOn54317AndStopsItsServicesCleanlyWhenTheSessionEnds)
{
    QString skipReason;
    const auto lab = tembrel::test::NetnsLab::create({QStringLiteral("app"), QStringLiteral("peer")}, &skipReason);
    if (!lab)
        GTEST_SKIP() << skipReason.toStdString();
    lab->connect(QStringLiteral("app"), QStringLiteral("eth0"), QStringLiteral("10.77.9.1/24"), QStringLiteral("peer"),
                 QStringLiteral("eth0"), QStringLiteral("10.77.9.2/24"));
    QTemporaryDir workingFolder;
    QTemporaryDir home;
    const auto process =
        lab->start(QStringLiteral("app"), QStringLiteral("env"),
                   {QStringLiteral("-u"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                    QStringLiteral("--chdir=") + workingFolder.path(), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                    QStringLiteral("QT_QUICK_BACKEND=software"), QStringLiteral("HOME=") + home.path(),
                    QStringLiteral("XDG_DATA_HOME=") + home.filePath(QStringLiteral("data")), kHost});
    ASSERT_TRUE(process->waitForStarted(10000));
    QByteArray output;
    const auto readUntil = [&](const QByteArray &line) {
        while (!output.contains(line) && process->waitForReadyRead(30000))
            output += process->readAllStandardOutput();
        return output.contains(line);
    };
    ASSERT_TRUE(readUntil("[Tembrel/transfer] HTTP server up on port 54317")) << output.constData();
    ASSERT_TRUE(readUntil("[Tembrel/discovery]")) << output.constData();

    std::optional<tembrel::test::RawResponse> info;
    {
        tembrel::test::NetnsScope inApp(lab->netns(QStringLiteral("app")));
        tembrel::test::RawHttpClient client(54317, false);
        ASSERT_TRUE(client.connected());
        client.send("GET /api/tembrel/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        info = client.read();
    }
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    EXPECT_NE(info->body.find("\"protocol\":\"http\""), std::string::npos) << info->body;
    EXPECT_FALSE(process->waitForFinished(200)) << "the host keeps running while its window is open";

    // A session end closes the window like the user would; the services stop before the process ends.
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(30000));
    output += process->readAllStandardOutput();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    const qsizetype stopping = output.indexOf("[Tembrel/main] stopping services");
    const qsizetype discoveryStopped = output.indexOf("[Tembrel/discovery] stopped");
    const qsizetype stopped = output.indexOf("[Tembrel/main] services stopped");
    EXPECT_GE(stopping, 0) << output.constData();
    EXPECT_GT(discoveryStopped, stopping) << output.constData();
    EXPECT_GT(stopped, discoveryStopped) << output.constData();
}

TEST(Host, MissingApplicationLibraryExitsWithOne)
{
    // A copy of the host with no data folder beside it.
    QTemporaryDir installation;
    const QString copy = installation.filePath(QStringLiteral("tembrel"));
    ASSERT_TRUE(QFile::copy(kHost, copy));
    HostRun run(copy);
    ASSERT_TRUE(run.process.waitForFinished(30000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 1);
    EXPECT_TRUE(run.process.readAllStandardError().contains("Failed to create view controller.\n"));
}
