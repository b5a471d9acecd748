/*
 * Checks the logic behind choosing who receives a send: finding a peer from a route target, the
 * state of the destination bar, and the choice made in the picker sheet. The tests share three
 * fixed peers and pass them straight to the code, so no discovery runs. Expected labels come from
 * t() rather than from literals, so they follow whichever language is active.
 */
#include "core/i18n/locale_settings.h"
#include "features/send/send_destinations.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

using namespace tembrel;

namespace {

DiscoveredDevice peer(const QString &alias, const QString &fingerprint, const QString &ip)
{
    DiscoveredDevice device;
    device.alias = alias;
    device.fingerprint = fingerprint;
    device.ip = ip;
    device.port = 54317;
    device.protocol = QStringLiteral("http");
    return device;
}

const DiscoveredDevice ana = peer(QStringLiteral("Ana"), QStringLiteral("fa"), QStringLiteral("10.0.0.2"));
// Bo has no fingerprint, so a route can name him by address, and the picker still needs a usable
// peerKey for him.
const DiscoveredDevice bo = peer(QStringLiteral("Bo"), QString(), QStringLiteral("10.0.0.3"));
const DiscoveredDevice cy = peer(QStringLiteral("Cy"), QStringLiteral("fc"), QStringLiteral("10.0.0.4"));

} // namespace

TEST(SendDestinations, TheRouteTargetNamesAPeerByKeyFingerprintOrAddress)
{
    const QList<DiscoveredDevice> visible = {ana, bo, cy};
    EXPECT_EQ(matchRouteTarget(QStringLiteral("fa"), visible), ana);
    EXPECT_EQ(matchRouteTarget(QStringLiteral("10.0.0.3"), visible), bo);
    // Cy has a fingerprint, yet his address finds him too.
    EXPECT_EQ(matchRouteTarget(QStringLiteral("10.0.0.4"), visible), cy);
    // Fingerprints are compared with case: "FA" doesn't find the peer whose fingerprint is "fa".
    EXPECT_FALSE(matchRouteTarget(QStringLiteral("FA"), visible));
    EXPECT_FALSE(matchRouteTarget(QStringLiteral("fa"), {}));
}

TEST(SendDestinations, BarStates)
{
    const auto &texts = t().send;
    // As the cases below show, the three flags are, in order: destination locked, local room, and
    // sending in progress.
    const DestinationBarState none = destinationBarOf({}, false, false, false);
    EXPECT_EQ(none.caps, texts.select_destination_state);
    EXPECT_EQ(none.mainLine, texts.tap_to_choose_device);
    EXPECT_EQ(none.buttonLabel, texts.send_button);
    EXPECT_FALSE(none.canSend);
    EXPECT_TRUE(none.chevron);

    const DestinationBarState locked = destinationBarOf({ana}, true, false, false);
    EXPECT_EQ(locked.caps, texts.destination_selected);
    EXPECT_EQ(locked.mainLine, QStringLiteral("Ana"));
    // A locked destination can still be sent to, but loses the chevron that the open choice has.
    EXPECT_FALSE(locked.chevron);
    EXPECT_TRUE(locked.singlePeer);
    EXPECT_TRUE(locked.canSend);

    const DestinationBarState room = destinationBarOf({ana, bo, cy}, false, true, false);
    EXPECT_EQ(room.caps, texts.room_premium_beta);
    // The room flag changes the caption and main line, while the button counts peers as it does
    // for an ordinary choice, here 3.
    EXPECT_EQ(room.mainLine, texts.plural_local_room(3));
    EXPECT_EQ(room.buttonLabel, texts.plural_send_to(3));
    EXPECT_FALSE(room.singlePeer);

    const DestinationBarState two = destinationBarOf({ana, bo}, false, false, false);
    EXPECT_EQ(two.caps, texts.sending_to);
    EXPECT_EQ(two.mainLine, texts.plural_devices_selected(2));
    EXPECT_EQ(two.buttonLabel, texts.plural_send_to(2));

    const DestinationBarState sending = destinationBarOf({ana}, false, false, true);
    EXPECT_EQ(sending.buttonLabel, texts.sending);
    // The chosen peer alone would allow sending, so it is the running send that blocks the button.
    EXPECT_FALSE(sending.canSend);
}

TEST(SendDestinations, PickerSheetChoice)
{
    DevicePickerSelection choice({});
    EXPECT_FALSE(choice.canConfirm());
    EXPECT_EQ(choice.confirmLabel(), t().send.select_destination_state);
    choice.selectLocalRoom({ana, bo, cy});
    EXPECT_TRUE(choice.localRoom());
    EXPECT_EQ(choice.confirmLabel(), t().send.plural_destinations(3));
    // A peer that went while checked still counts on the button; the result leaves it out.
    EXPECT_EQ(choice.selectedDevices({ana, cy}), (QList<DiscoveredDevice>{ana, cy}));
    choice.toggle(bo.peerKey());
    EXPECT_FALSE(choice.localRoom());
    // Unchecking one of the three leaves two and also drops the room mark, since the choice no
    // longer covers the whole room.
    EXPECT_EQ(choice.count(), 2);
    choice.toggle(bo.peerKey());
    EXPECT_TRUE(choice.isSelected(bo.peerKey()));

    // Reopened with the room's peers: all checked, the room not marked.
    DevicePickerSelection reopened({ana.peerKey(), bo.peerKey(), cy.peerKey()});
    EXPECT_FALSE(reopened.localRoom());
    EXPECT_TRUE(reopened.isSelected(bo.peerKey()));
    // The selection was built from keys alone, so the devices themselves come from the list passed
    // in here.
    EXPECT_EQ(reopened.selectedDevices({ana, bo, cy}).size(), 3);
}
