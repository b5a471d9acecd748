#include "tests/host/host_in_lab.h"
#include "tests/platform/desktop/private_bus.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using tembrel::test::FakeSettingsPortal;
using tembrel::test::HostInLab;
using tembrel::test::PrivateBus;

namespace {

const QString kHost = QStringLiteral(TEMBREL_HOST_PATH);

// What an X11 tool prints about the window titled "Tembrel".
QString aboutTheWindow(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, QStringList{QStringLiteral("-name"), QStringLiteral("Tembrel")} + arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString themeVariant()
{
    return aboutTheWindow(QStringLiteral("xprop"), {QStringLiteral("_GTK_THEME_VARIANT")}).trimmed();
}

int windowInfo(const QString &info, const QString &field)
{
    const QRegularExpression pattern(QRegularExpression::escape(field) + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString artifactsFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/host");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Run under xvfb-run with no window manager, so that the window stays where and as large as it asked to be. The
// host runs with the real application, on the X server of the test, with the test's stand-in for the desktop
// portal on a bus of its own.
TEST(HostOnX11, TheTitleBarFollowsTheDesktopAndTheWindowOpensAtItsGeometry)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), 1);
    ASSERT_TRUE(portal.registered());

    QString skipReason;
    const auto run =
        HostInLab::start(kHost,
                         {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("QT_QUICK_BACKEND=software"),
                          QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY"),
                          QStringLiteral("XAUTHORITY=") + qEnvironmentVariable("XAUTHORITY"),
                          QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()},
                         &skipReason);
    if (!run)
        GTEST_SKIP() << skipReason.toStdString();
    ASSERT_TRUE(run->process().waitForStarted(10000));

    // The portal's first answer (dark), then every change it announces.
    const QString dark = QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\"");
    const QString light = QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"light\"");
    ASSERT_TRUE(QTest::qWaitFor([&] { return themeVariant() == dark; }, 30000))
        << themeVariant().toStdString() << run->process().readAllStandardError().constData();
    portal.setColorScheme(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return themeVariant() == light; }, 10000)) << themeVariant().toStdString();
    portal.setColorScheme(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return themeVariant().contains(QStringLiteral("not found")); }, 10000))
        << "no preference leaves the title bar to the window manager: " << themeVariant().toStdString();
    portal.setColorScheme(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return themeVariant() == dark; }, 10000)) << themeVariant().toStdString();

    // Mapped at the logical origin and size once the first frame is there.
    QString info;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            info = aboutTheWindow(QStringLiteral("xwininfo"), {});
            return info.contains(QStringLiteral("IsViewable"));
        },
        30000))
        << info.toStdString();
    EXPECT_EQ(windowInfo(info, QStringLiteral("Absolute upper-left X")), 10) << info.toStdString();
    EXPECT_EQ(windowInfo(info, QStringLiteral("Absolute upper-left Y")), 10) << info.toStdString();
    EXPECT_EQ(windowInfo(info, QStringLiteral("Width")), 1280) << info.toStdString();
    EXPECT_EQ(windowInfo(info, QStringLiteral("Height")), 720) << info.toStdString();
    const QString wmClass = aboutTheWindow(QStringLiteral("xprop"), {QStringLiteral("WM_CLASS")});
    EXPECT_TRUE(wmClass.contains(QStringLiteral("\"tembrel\""))) << wmClass.toStdString();

    // What the X server shows, for a person to look at: the application's first screen, settled.
    ASSERT_TRUE(run->readUntil("[Tembrel/transfer] HTTP server up")) << run->output().constData();
    QTest::qWait(1500);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1300, 740).toImage();
    ASSERT_TRUE(shot.save(artifactsFolder() + QStringLiteral("/host_window_xvfb.png")));
    EXPECT_NE(shot.pixel(400, 300), shot.pixel(1295, 735)) << "the window is drawn, not just mapped";

    EXPECT_EQ(run->terminate(), 0) << run->process().readAllStandardError().constData();
}
