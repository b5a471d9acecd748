/*
 * Checks how the color scheme of the desktop is read from the settings portal over D-Bus, and how
 * one reader is shared within the process. The fixture starts a private bus, on which a fake
 * portal and the reader under test use separate named connections. Values arrive asynchronously,
 * so the tests wait with a time limit for an expected value, or for a fixed time where nothing may
 * change. The tests outside the fixture cover a connection that was never made and a scheme
 * published for others to follow.
 */
#include "platform/desktop/portal_color_scheme.h"
#include "tests/platform/desktop/private_bus.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tembrel::ColorScheme;
using tembrel::PortalColorScheme;
using tembrel::test::FakeSettingsPortal;
using tembrel::test::PrivateBus;

namespace {

class PortalColorSchemeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body, so no test connects to an empty address.
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
    }

    QDBusConnection connection(const QString &name)
    {
        QDBusConnection made = bus.connect(name);
        // Qt keeps connections by name for the whole process, and connecting under a known name
        // returns the old one. TearDown closes the names noted here, so that the next test can use
        // them for its own bus.
        names.append(name);
        return made;
    }
    void TearDown() override
    {
        for (const QString &name : names)
            QDBusConnection::disconnectFromBus(name);
    }

    PrivateBus bus;
    QStringList names;
};

} // namespace

TEST_F(PortalColorSchemeTest, ReadsTheDesktopSettingAndFollowsItsChanges)
{
    FakeSettingsPortal portal(connection(QStringLiteral("portal")), 1);
    ASSERT_TRUE(portal.registered());
    PortalColorScheme reader(connection(QStringLiteral("reader")), nullptr);
    EXPECT_EQ(reader.scheme(), ColorScheme::NoPreference) << "the first value arrives asynchronously";
    // Attached before the event loop runs, so the first value is counted as a change too.
    QSignalSpy changes(&reader, &PortalColorScheme::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.scheme() == ColorScheme::PreferDark; }, 5000));
    EXPECT_TRUE(reader.prefersDark());

    // One has the right group with another key, the next the right key in another group; only both
    // together count.
    portal.announceOther(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 0);
    portal.announceOther(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 0);
    portal.setColorScheme(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.scheme() == ColorScheme::PreferLight; }, 5000));
    portal.setColorScheme(2);
    portal.setColorScheme(7); // outside the portal's values
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.scheme() == ColorScheme::NoPreference; }, 5000));
    // Gives a surplus signal time to arrive before the count. The three expected ones come from
    // the first value 1, the first 2 and the 7.
    QTest::qWait(100);
    ASSERT_EQ(changes.count(), 3) << "other settings and a repeated value change nothing";
    EXPECT_EQ(changes.at(0).at(0).value<ColorScheme>(), ColorScheme::PreferDark);
    EXPECT_EQ(changes.at(1).at(0).value<ColorScheme>(), ColorScheme::PreferLight);
    EXPECT_EQ(changes.at(2).at(0).value<ColorScheme>(), ColorScheme::NoPreference);
}

TEST_F(PortalColorSchemeTest, APortalWithoutTheSettingOrNoPortalMeansNoPreference)
{
    {
        // With -1 the fake portal answers each read with an error.
        FakeSettingsPortal portal(connection(QStringLiteral("portal")), -1);
        ASSERT_TRUE(portal.registered());
        PortalColorScheme reader(connection(QStringLiteral("reader")), nullptr);
        QSignalSpy changes(&reader, &PortalColorScheme::changed);
        QTest::qWait(300);
        EXPECT_EQ(reader.scheme(), ColorScheme::NoPreference);
        EXPECT_EQ(changes.count(), 0);
    }
    // The fake portal gave up its service name at the end of the block, so this reader finds no
    // portal on a working bus.
    PortalColorScheme withoutPortal(connection(QStringLiteral("alone")), nullptr);
    QTest::qWait(300);
    EXPECT_EQ(withoutPortal.scheme(), ColorScheme::NoPreference);
}

TEST(PortalColorScheme, WithoutABusItStaysAtNoPreference)
{
    PortalColorScheme reader(QDBusConnection(QStringLiteral("never connected")), nullptr);
    QTest::qWait(50);
    EXPECT_EQ(reader.scheme(), ColorScheme::NoPreference);
}

TEST(ProcessColorScheme, FollowsThePublishedReaderWhileItLives)
{
    auto published = std::make_unique<tembrel::FakeDesktopColorScheme>();
    published->setScheme(ColorScheme::PreferDark);
    // Has to come before processColorScheme(), which otherwise makes a reader of its own, as the
    // end of this test shows.
    tembrel::publishColorScheme(*published);

    std::unique_ptr<tembrel::DesktopColorScheme> follower(tembrel::processColorScheme(nullptr));
    EXPECT_EQ(qobject_cast<PortalColorScheme *>(follower.get()), nullptr) << "no second watcher of the desktop";
    EXPECT_EQ(follower->scheme(), ColorScheme::PreferDark) << "the published value holds from the start";
    QSignalSpy changes(follower.get(), &tembrel::DesktopColorScheme::changed);
    published->setScheme(ColorScheme::PreferLight);
    // The repeated value must not signal again, hence the count of 1.
    published->setScheme(ColorScheme::PreferLight);
    EXPECT_EQ(follower->scheme(), ColorScheme::PreferLight);
    EXPECT_EQ(changes.count(), 1);

    // The follower outlives the published object, so it must hold its own value and not read
    // through to it.
    published.reset();
    EXPECT_EQ(follower->scheme(), ColorScheme::PreferLight) << "the last value stays";
    std::unique_ptr<tembrel::DesktopColorScheme> later(tembrel::processColorScheme(nullptr));
    EXPECT_NE(qobject_cast<PortalColorScheme *>(later.get()), nullptr)
        << "with the published reader gone, a new one watches the desktop itself";
}
