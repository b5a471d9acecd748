/*
 * Runs the built host as a separate process and checks its output, its exit code and the arguments
 * it hands to the application. The test of the real services goes through HostInLab, which gives
 * the host a network namespace where its fixed port is free. The others use HostRun, which puts a
 * copy of the program beside a chosen application library, or beside none. The fake library is
 * steered by environment variables, so setVariable() has to be called before the process is
 * started.
 */
#include "tests/host/host_in_lab.h"
#include "tests/host/private_home.h"
#include "tests/platform/http/raw_http_client.h"
#include "tests/support/netns/netns_lab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kHost = QStringLiteral(TEMBREL_HOST_PATH);
const QString kFakeApp = QStringLiteral(TEMBREL_FAKE_APP_PATH);

// A copy of the host in a folder of its own, with the given application library as data/app.so (none when
// empty), started on the offscreen platform from another working folder, with its own HOME, XDG folders and
// temporary folder.
struct HostRun
{
    // Members are destroyed in reverse order, so the folders and the home outlive the process
    // object, and the destructor's body ends a running host before any of them is removed.
    QTemporaryDir installation;
    QTemporaryDir workingFolder;
    tembrel::test::PrivateHome home;
    QProcess process;

    explicit HostRun(const QString &applicationLibrary)
    {
        const QString copy = installation.filePath(QStringLiteral("tembrel"));
        // Fatal assertions cannot be used in a constructor, so a failed copy is only recorded here
        // and the test goes on to fail at its start.
        EXPECT_TRUE(QFile::copy(kHost, copy));
        if (!applicationLibrary.isEmpty()) {
            // QFile::copy() does not create missing folders; making data/assets also makes the
            // data folder that the library goes into.
            EXPECT_TRUE(QDir(installation.path()).mkpath(QStringLiteral("data/assets")));
            EXPECT_TRUE(QFile::copy(applicationLibrary, installation.filePath(QStringLiteral("data/app.so"))));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Each entry is split at its first equals sign only, so a value may contain more of them:
        // A=b=c gives the name A and the value b=c.
        for (const QString &variable : home.variables())
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        // The copied system environment may name the session bus of the machine that runs the
        // tests; the host must not talk to that one.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingFolder.path());
    }
    QString program() const { return installation.filePath(QStringLiteral("tembrel")); }
    void setVariable(const QString &name, const QString &value)
    {
        // processEnvironment() returns a copy, so the change counts only once it is set back, and
        // only for a start that comes later.
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    // The arguments go through the shell, so that they can hold bytes that are no UTF-8: `shellWords` is
    // inserted as it stands after the program.
    void startWithShellWords(const QString &shellWords)
    {
        // The argument after the command string becomes $0, so the program's path needs no
        // quoting. With exec the host replaces the shell, so the process ID and exit code seen by
        // QProcess are the host's own.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + shellWords, program()});
    }
    ~HostRun()
    {
        // A failed ASSERT leaves the test early, possibly with the host still running.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

TEST(Host, ServesOn54317AndStopsItsServicesCleanlyWhenTheSessionEnds)
{
    QString skipReason;
    const auto run = tembrel::test::HostInLab::start(
        kHost, {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_QUICK_BACKEND=software")}, &skipReason);
    if (!run)
        GTEST_SKIP() << skipReason.toStdString();
    ASSERT_TRUE(run->process().waitForStarted(10000));
    // Output is accumulated, so text that arrived together with an earlier match is still found by
    // the next call.
    ASSERT_TRUE(run->readUntil("[Tembrel/transfer] HTTP server up on port 54317")) << run->output().constData();
    ASSERT_TRUE(run->readUntil("[Tembrel/discovery]")) << run->output().constData();

    std::optional<tembrel::test::RawResponse> info;
    {
        // The host listens inside the "app" namespace, whose loopback is not the test's own, so
        // the scope is entered before the client connects. The block ends the scope again, which
        // is why the response is declared outside it.
        tembrel::test::NetnsScope inApp(run->lab().netns(QStringLiteral("app")));
        tembrel::test::RawHttpClient client(54317, false);
        ASSERT_TRUE(client.connected());
        client.send("GET /api/tembrel/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        info = client.read();
    }
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    EXPECT_NE(info->body.find("\"protocol\":\"http\""), std::string::npos) << info->body;
    EXPECT_FALSE(run->process().waitForFinished(200)) << "the host keeps running while its window is open";

    // A session end closes the window like the user would; the services stop before the process ends.
    EXPECT_EQ(run->terminate(), 0) << run->process().readAllStandardError().constData();
    const QByteArray &output = run->output();
    // indexOf() gives -1 for a missing line. The first position must be at least 0 and each later
    // one strictly greater, so a missing line fails just as a wrong order does: with the first at
    // 400, a missing second compares -1 with 400.
    const qsizetype stopping = output.indexOf("[Tembrel/main] stopping services");
    const qsizetype discoveryStopped = output.indexOf("[Tembrel/discovery] stopped");
    const qsizetype stopped = output.indexOf("[Tembrel/main] services stopped");
    EXPECT_GE(stopping, 0) << output.constData();
    EXPECT_GT(discoveryStopped, stopping) << output.constData();
    EXPECT_GT(stopped, discoveryStopped) << output.constData();
}

TEST(Host, MissingApplicationLibraryExitsWithOneAndSaysWhy)
{
    // An empty library path leaves the installation without a data folder, so loading data/app.so
    // has to fail.
    HostRun run({});
    run.process.start(run.program(), {});
    ASSERT_TRUE(run.process.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 1);
    const QByteArray errors = run.process.readAllStandardError();
    EXPECT_TRUE(errors.contains("Cannot load the application library: ")) << errors.constData();
    EXPECT_TRUE(errors.contains("data/app.so")) << errors.constData();
    EXPECT_TRUE(errors.contains("Failed to create view controller.\n")) << errors.constData();
}

TEST(Host, ExitsWithZeroOnceItsWindowHasBeenClosed)
{
    HostRun run(kFakeApp);
    // Makes the fake library return the root that closes its own window; without it the host would
    // run until the wait times out.
    run.setVariable(QStringLiteral("TEMBREL_FAKE_APP_CLOSE"), QStringLiteral("1"));
    run.process.start(run.program(), {});
    ASSERT_TRUE(run.process.waitForFinished(30000)) << "the closed window ends the program";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().constData();
}

// Qt's own options are the application's too: Qt takes none of them, so one that names a platform that does not
// exist neither stops the start nor goes missing; every argument keeps its place.
TEST(Host, TheApplicationGetsTheArgumentsAsTheUserGaveThem)
{
    HostRun run(kFakeApp);
    const QString record = run.home.filePath(QStringLiteral("arguments"));
    run.setVariable(QStringLiteral("TEMBREL_FAKE_APP_RECORD"), record);
    // The program has to end by itself before the record is read, so that the file is complete.
    run.setVariable(QStringLiteral("TEMBREL_FAKE_APP_CLOSE"), QStringLiteral("1"));
    // Nine shell words must arrive as nine arguments. The raw string leaves the backslashes for
    // printf, which turns the octal escapes into bytes: 377 and 376 never occur in UTF-8, and 303
    // starts a two-byte character that is cut short. The empty word checks that an empty argument
    // is not dropped.
    run.startWithShellWords(QStringLiteral(R"sh(-platform none-such "two words" "" "$(printf 'bad\377\376')" )sh"
                                           R"sh("$(printf 'cut\303')" 'é→😀' -reverse --flag=1)sh"));
    ASSERT_TRUE(run.process.waitForFinished(30000));
    ASSERT_EQ(run.process.exitCode(), 0) << "-platform none-such was taken by Qt: "
                                         << run.process.readAllStandardError().constData();
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record ends every argument with a NUL, so two arguments a and b are split into a, b and
    // an empty tail. Only that tail is removed; empty arguments in between stay as entries of
    // their own.
    QList<QByteArray> received = file.readAll().split('\0');
    ASSERT_FALSE(received.isEmpty());
    received.removeLast(); // after the last terminator
    const QList<QByteArray> expected = {"-platform", "none-such", "two words", "",        "",
                                        "",          "é→😀",       "-reverse",  "--flag=1"};
    EXPECT_EQ(received, expected);
}
