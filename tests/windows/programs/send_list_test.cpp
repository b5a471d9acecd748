// The send list on Windows, run under Wine: a link or a junction inside a chosen folder is neither followed nor
// sent. The folder is made on the Linux side, where a symbolic link is easy to make; Wine shows a link to a folder
// as the reparse point that Windows shows for a directory link or a junction (a link to a file it shows as the
// file itself). Its Windows path is the program's one argument.
#include "core/services/transfer/send/file_collector.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace tembrel {
namespace {

QString fixture;

QString inFixture(const QString &relative)
{
    return QDir::cleanPath(fixture + QLatin1Char('/') + relative);
}

// chosen\own.txt (3 bytes), chosen\loop → chosen (a loop) and chosen\out → outside (a folder beside it, which
// holds secret.txt).
TEST(WindowsSendList, LinksAndJunctionsInAChosenFolderAreNeitherFollowedNorSent)
{
    const CollectResult result = FileCollector::expandPathsSync({inFixture(QStringLiteral("chosen"))});
    ASSERT_EQ(result.files.size(), 1) << result.files.size() << " entries, the first "
                                      << (result.files.isEmpty() ? "" : result.files.front().path.toStdString());
    EXPECT_EQ(result.files[0].path, inFixture(QStringLiteral("chosen/own.txt")));
    EXPECT_EQ(result.files[0].relativePath, QStringLiteral("chosen/own.txt"));
    EXPECT_FALSE(result.files[0].isDirectory);
    EXPECT_EQ(result.totalBytes, 3);
}

TEST(WindowsSendList, AChosenLinkYieldsNothing)
{
    const CollectResult result = FileCollector::expandPathsSync(
        {inFixture(QStringLiteral("chosen/out")), inFixture(QStringLiteral("chosen/loop"))});
    EXPECT_TRUE(result.files.isEmpty()) << result.files.front().path.toStdString();
    EXPECT_EQ(result.totalBytes, 0);
}

} // namespace
} // namespace tembrel

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fputs("usage: windows_send_list_test <folder with the links>\n", stderr);
        return 2;
    }
    tembrel::fixture = QDir::fromNativeSeparators(QString::fromLocal8Bit(argv[1]));
    return RUN_ALL_TESTS();
}
