/*
 * Drives the trusted-devices page's model against a container and checks its rows, its revoke flow
 * and two static row helpers. Devices enter through the notifier, and the rows are read back by
 * role name as QML reads them. Snack-bar texts sent by the model gather in a list that belongs to
 * the fixture, so they can still be checked after the model is gone. Rows can be read only once
 * the page has been opened.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "features/settings/trusted_devices_screen_model.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"
#include "tests/app/settings/settings_fixture.h"

namespace tembrel::test {
namespace {

class TrustedDevicesScreenModelTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The container comes before the notifier, which is looked up in it.
        ScreenFixture::SetUp();
        makeContainer();
        notifier = container->notifier(trustedDevicesProvider);
    }

    void TearDown() override
    {
        // The model holds on to the container, so it goes before the base fixture tears down. On a
        // pointer already emptied by a test this does nothing.
        model.reset();
        ScreenFixture::TearDown();
    }

    void trust(const QString &alias, const QString &type, const QString &fingerprint)
    {
        runTask(notifier->trust(alias, QStringLiteral("Pixel 8"), type, fingerprint));
    }

    void open()
    {
        model = std::make_unique<TrustedDevicesScreenModel>(*container);
        // The model is the sender, so destroying it also ends this connection: no text can arrive
        // after a reset.
        QObject::connect(model.get(), &TrustedDevicesScreenModel::snackBar,
                         [this](const QString &text) { snacks.append(text); });
    }

    // A row's value of the role QML reads by `name`.
    QVariant cell(int row, const QByteArray &name) const
    {
        // An unknown role name becomes -1. Without that default it would become 0, which is
        // Qt::DisplayRole and could pass for a real value.
        TrustedDeviceListModel &devices = *model->devices();
        return devices.data(devices.index(row), devices.roleNames().key(name, -1));
    }

    std::shared_ptr<TrustedDevicesNotifier> notifier;
    std::unique_ptr<TrustedDevicesScreenModel> model;
    QStringList snacks;
};

TEST_F(TrustedDevicesScreenModelTest, ListFollowsTheStoredTrustWhileOpen)
{
    trust(QStringLiteral("Phone"), QStringLiteral("mobile"), QStringLiteral("0123456789abcdef"));
    open();
    ASSERT_EQ(model->devices()->rowCount(), 1);
    EXPECT_EQ(cell(0, "name").toString(), QStringLiteral("Phone"));
    EXPECT_EQ(cell(0, "deviceModel").toString(), QStringLiteral("Pixel 8"));
    // Sixteen characters are cut to the first 8, an ellipsis and the last 4.
    EXPECT_EQ(cell(0, "shortFingerprint").toString(), QStringLiteral("01234567\u2026cdef"));
    EXPECT_EQ(cell(0, "age").toString(), t().common.time_now);

    // Trusted on the consent screen while this page is open; an empty alias shows the no-name text.
    trust(QString(), QStringLiteral("web"), QStringLiteral("fff"));
    ASSERT_EQ(model->devices()->rowCount(), 2);
    EXPECT_EQ(cell(1, "name").toString(), t().trusted_devices.device_no_name);
    EXPECT_EQ(cell(1, "alias").toString(), QString());
    EXPECT_FALSE(model->empty());
}

TEST_F(TrustedDevicesScreenModelTest, RevokeRemovesTheRowThenShowsTheSnackBarWithTheAlias)
{
    trust(QString(), QStringLiteral("desktop"), QStringLiteral("aaa"));
    open();
    model->revoke(QStringLiteral("aaa"), QString());
    // Everything below is read without further waiting, so the removal must be complete by the
    // time the snack bar shows.
    ASSERT_TRUE(waitFor([&] { return snacks.size() == 1; }));
    EXPECT_EQ(snacks[0], t().trusted_devices.revoked_snackbar(QString()));
    EXPECT_TRUE(model->empty()); // the empty state replaces the list
    EXPECT_TRUE(notifier->state().isEmpty());
    EXPECT_EQ(fileOnDisk()->getStringList(QStringLiteral("tembrel.trusted_devices")), QStringList());
}

TEST_F(TrustedDevicesScreenModelTest, ARevokeFinishingAfterThePageClosedStillStoresButShowsNothing)
{
    trust(QStringLiteral("Tab"), QStringLiteral("tablet"), QStringLiteral("bbb"));
    open();
    model->revoke(QStringLiteral("bbb"), QStringLiteral("Tab"));
    // Closed straight after the call, with no event loop run in between.
    model.reset();
    EXPECT_TRUE(waitFor([&] { return notifier->state().isEmpty(); }));
    // The state empties before a snack bar would show, so a late one gets 50 ms to turn up.
    spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(snacks.isEmpty());
}

TEST(TrustedDeviceRow, IconAndShortFingerprintTables)
{
    struct Icon
    {
        QString type;
        int codePoint;
    };
    // Types match by exact case: "Mobile" gets the same 58150 as an empty type, not the 59322 of
    // "mobile".
    for (const Icon &c : {Icon{QStringLiteral("mobile"), 59322}, Icon{QStringLiteral("tablet"), 58159},
                          Icon{QStringLiteral("desktop"), 58150}, Icon{QStringLiteral("web"), 58150},
                          Icon{QString(), 58150}, Icon{QStringLiteral("Mobile"), 58150}})
        EXPECT_EQ(TrustedDeviceListModel::iconCodePoint(c.type), c.codePoint) << c.type.toStdString();

    // Twelve characters, 8 + 4, are the most shown whole; the thirteenth brings in the ellipsis.
    EXPECT_EQ(TrustedDeviceListModel::shortFingerprint(QStringLiteral("123456789012")), QStringLiteral("123456789012"));
    EXPECT_EQ(TrustedDeviceListModel::shortFingerprint(QStringLiteral("1234567890123")),
              QStringLiteral("12345678\u20260123"));
    EXPECT_EQ(TrustedDeviceListModel::shortFingerprint(QString()), QString());
}

} // namespace
} // namespace tembrel::test
