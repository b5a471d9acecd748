/*
 * Checks PortalColorScheme against a portal that the test itself puts on a private session bus, so
 * the desktop's own setting plays no part. The bus hands out two named connections: one exports
 * the fake portal, the other goes to the object under test. Both ends live in this process but
 * talk through the daemon, so answers and changes arrive only while the event loop runs, in the
 * spy's wait or in spin. Where no daemon can be started, the tests are skipped.
 */
#include "core/services/appearance/desktop_color_scheme.h"
#include "tests/support/run_task.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// The settings part of a desktop portal: answers Read for the colour scheme and announces its changes.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Starts at 1, dark, so that the first answer differs from the initial light and brings the
    // change the test waits for.
    uint scheme = 1;
    // Counts each Read call, whatever setting it asks for.
    int reads = 0;

    void change(const QString &group, uint value)
    {
        // Another group's value is announced below but not stored, so Read goes on answering with
        // the last appearance value.
        if (group == QLatin1String("org.freedesktop.appearance"))
            scheme = value;
        // The signal carries the number in a single variant, unlike the two layers of Read's
        // answer. The key is the same for each group, so only the group tells the settings apart.
        Q_EMIT SettingChanged(group, QStringLiteral("color-scheme"), QDBusVariant(value));
    }

public Q_SLOTS:
    // As current portals answer: the value inside a variant, inside the reply's variant.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant());
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

// A private session bus for one test, ended with it.
class PrivateBus
{
public:
    // False when the daemon is not installed, or when it does not start or print within five
    // seconds each.
    bool start()
    {
        // With --nofork the daemon stays the child process that the destructor can end;
        // --print-address makes it write the address clients need.
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!_daemon.waitForStarted(5000) || !_daemon.waitForReadyRead(5000))
            return false;
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        return !_address.isEmpty();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Both tests use "client", so the name
        // has to be released or the next test would be given the connection to this ended bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        _daemon.terminate();
        _daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString &name) { return QDBusConnection::connectToBus(_address, name); }

private:
    QProcess _daemon;
    QString _address;
};

} // namespace

TEST(PortalColorScheme, ReadsThePortalWithoutBlockingAndFollowsItsChanges)
{
    // Declared first and so destroyed last: the portal and the colour scheme are gone before the
    // daemon ends.
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    FakePortal portal;
    QDBusConnection service = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The name is taken once the object is in place, so whoever finds the service finds something
    // that answers.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QDBusConnection client = bus.connect(QStringLiteral("client"));
    PortalColorScheme scheme(client);
    // Listens before the event loop has run, so the first answer cannot slip past the spy.
    QSignalSpy changes(&scheme, &DesktopColorScheme::changed);
    EXPECT_FALSE(scheme.prefersDark()) << "light until the portal has answered";
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(scheme.prefersDark());
    EXPECT_EQ(portal.reads, 1);

    portal.change(QStringLiteral("org.freedesktop.appearance"), 2);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_FALSE(scheme.prefersDark()) << "2 asks for light";
    portal.change(QStringLiteral("org.freedesktop.appearance"), 1);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(scheme.prefersDark());
    portal.change(QStringLiteral("org.gnome.desktop.interface"), 0);
    portal.change(QStringLiteral("org.freedesktop.appearance"), 0);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_FALSE(scheme.prefersDark()) << "0 is no preference: light";
    // The first answer 1 and then the appearance values 2, 1 and 0 give dark, light, dark and
    // light: four changes.
    EXPECT_EQ(changes.size(), 4) << "another group's setting changes nothing";
}

TEST(PortalColorScheme, NoBusOrNoPortalMeansLight)
{
    // No connection of this name was ever opened, so the object is given one that is not
    // connected.
    PortalColorScheme withoutBus(QDBusConnection(QStringLiteral("none")));
    EXPECT_FALSE(withoutBus.prefersDark());

    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    PortalColorScheme withoutPortal(bus.connect(QStringLiteral("client")));
    // No change is expected, so there is no signal to wait for; the loop simply runs long enough
    // for a failed call to be reported.
    spin(300ms);
    EXPECT_FALSE(withoutPortal.prefersDark());
}

#include "desktop_color_scheme_test.moc"
