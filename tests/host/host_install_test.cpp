/*
 * Installs the build into a temporary prefix and checks the tree in the order in which its parts
 * depend on each other. The program is found through its link, the data folder through the
 * program, and then the desktop entry and icons are read. Last, the installed program is started
 * through the link in a network namespace and must serve and end with code 0.
 */
#include "host/icon/product_icon_sizes.h"
#include "tests/host/host_in_lab.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs a tool to its end; its exit code and everything it printed.
std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Complaints on standard error then land in the same text as the normal output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // This is also false when the tool could not be started, so a tool that is not installed gives
    // -1 as well.
    if (!process.waitForFinished(120000))
        return {-1, program + QStringLiteral(" did not finish")};
    // A crashed tool has no meaningful exit code and is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace

// `cmake --install` into a prefix of the test's own gives a tree that runs from there, with the desktop entry and
// the icon in every size.
TEST(HostInstall, GivesATreeThatRunsFromItsPrefix)
{
    QTemporaryDir prefix;
    const auto [installed, log] =
        run(QStringLiteral(TEMBREL_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(TEMBREL_BUILD_FOLDER),
                                                    QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(installed, 0) << log.toStdString();
    const QDir root(prefix.path());

    const QFileInfo link(root.filePath(QStringLiteral("bin/tembrel")));
    ASSERT_TRUE(link.isSymLink()) << "bin/tembrel links to the program beside its data folder";
    const QFileInfo program(link.canonicalFilePath());
    ASSERT_TRUE(program.isExecutable());
    // Both sides are canonical, since the temporary folder's own path may contain links. A link to
    // a program outside the prefix fails here.
    EXPECT_TRUE(program.absoluteFilePath().startsWith(root.canonicalPath())) << "the link is relative";
    const QDir home = program.absoluteDir();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/app.so"))));
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data/assets/fonts"))).isEmpty());

    const QString entry = root.filePath(QStringLiteral("share/applications/tembrel.desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry));
    const auto [valid, complaints] = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid, 0) << complaints.toStdString();
    // Warnings can come with exit code 0, so the output must be empty too.
    EXPECT_TRUE(complaints.trimmed().isEmpty()) << complaints.toStdString();

    for (const int size : tembrel::host::kProductIconSizes) {
        // arg() fills both marks: 48 gives 48x48.
        const QString icon = root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/tembrel.png").arg(size));
        QImageReader reader(icon);
        EXPECT_EQ(reader.format(), QByteArray("png")) << icon.toStdString();
        EXPECT_EQ(reader.size(), QSize(size, size)) << icon.toStdString();
        // An unreadable file gives a null image, which has no alpha channel, so it fails here too.
        EXPECT_TRUE(reader.read().hasAlphaChannel()) << icon.toStdString();
    }

    // Started through the link, from another folder, the program finds its data folder and serves.
    QString skipReason;
    const auto host = tembrel::test::HostInLab::start(
        link.absoluteFilePath(),
        {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_QUICK_BACKEND=software")}, &skipReason);
    // Skipping this late means the tree has been checked even where namespaces cannot be made.
    if (!host)
        GTEST_SKIP() << skipReason.toStdString();
    ASSERT_TRUE(host->process().waitForStarted(10000));
    ASSERT_TRUE(host->readUntil("[Tembrel/transfer] HTTP server up on port 54317"))
        << host->output().constData() << host->process().readAllStandardError().constData();
    EXPECT_EQ(host->terminate(), 0);
}
