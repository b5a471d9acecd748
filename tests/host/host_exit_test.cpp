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

TEST(Host, ClosingTheWindowExitsWithZero)
{
    HostRun run(kHost);
    ASSERT_TRUE(run.process.waitForStarted(10000));
    // The application has started once its entry point has logged; the window is up by the next frame.
    QByteArray output;
    while (!output.contains("main() ENTERED") && run.process.waitForReadyRead(30000))
        output += run.process.readAllStandardOutput();
    ASSERT_TRUE(output.contains("[Tembrel/main] >>> main() ENTERED")) << output.constData();
    EXPECT_FALSE(run.process.waitForFinished(500)) << "the host must keep running while its window is open";

    // A session end closes the window like the user would.
    ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.process.waitForFinished(30000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().constData();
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
