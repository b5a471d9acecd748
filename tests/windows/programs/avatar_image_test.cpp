// The avatar picker on Windows, run under Wine: every pattern its filter offers is a format that this build turns
// into an avatar. Qt's image plug-ins come from the layout's data\plugins, as the application's own engine finds
// them; the folder of samples (one small picture per format, tests/support/image_samples) is the program's one
// argument.
#include "core/services/discovery/records/avatar_image.h"
#include "core/services/native_channels/native_picker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace tembrel {
namespace {

QString samples;

TEST(WindowsAvatarImage, EveryPatternThePickerOffersBecomesAnAvatar)
{
    const QStringList patterns = pickFilterOf(PickKind::Image).patterns;
    // The plug-ins' formats too: the layout's plug-ins were found.
    for (const char *expected : {"*.png", "*.jpg", "*.gif", "*.svg"})
        EXPECT_TRUE(patterns.contains(QLatin1String(expected)))
            << expected << " not in " << patterns.join(QLatin1Char(' ')).toStdString();
    for (const QString &pattern : patterns) {
        SCOPED_TRACE(pattern.toStdString());
        QFile sample(QDir(samples).filePath(QStringLiteral("sample") + pattern.mid(1)));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << "no sample " << sample.fileName().toStdString();
        try {
            EXPECT_FALSE(AvatarImage::fromBytes(sample.readAll()).png.isEmpty());
        } catch (const AvatarImageError &error) {
            ADD_FAILURE() << error.what();
        }
    }
}

} // namespace
} // namespace tembrel

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fputs("usage: windows_avatar_image_test <folder of samples>\n", stderr);
        return 2;
    }
    const QCoreApplication application(argc, argv);
    QCoreApplication::setLibraryPaths({QCoreApplication::applicationDirPath() + QStringLiteral("/../data/plugins")});
    tembrel::samples = QDir::fromNativeSeparators(QString::fromLocal8Bit(argv[1]));
    return RUN_ALL_TESTS();
}
