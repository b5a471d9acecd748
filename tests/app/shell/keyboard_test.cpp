#include "core/engine/queue/queue_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/native_channels/native_picker.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/widgets/notice_board.h"
#include "core/widgets/popup_count.h"
#include "i18n/translations.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"
#include "tests/app/native_channels/fake_native_channels.h"
#include "tests/app/qt_printers.h"
#include "tests/app/screens/fake_transfer_controls.h"
#include "tests/app/shell/shell_harness.h"
#include "tests/app/ui/page_shots.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/peers.h"
#include "tests/support/run_task.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

// Every screen with the keyboard alone, as a new user meets it in the real window: Tab goes round every control
// a pointer can use, in reading order, each showing its focus ring; Space and Enter do what a click does; Escape
// closes sheets and dialogs and gives the focus back to the control that opened them.
namespace {

const Translations &tables()
{
    return LocaleSettings::instance().providerTable();
}

// The control that has the focus, as a screen reader names it.
QString nameOf(QQuickItem *item)
{
    QAccessibleInterface *node = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
    const QString name = node != nullptr ? node->text(QAccessible::Name) : QString();
    // What has the focus without a name, by its type.
    return name.isEmpty() && item != nullptr
               ? QStringLiteral("<%1>").arg(QLatin1String(item->metaObject()->className()))
               : name;
}

QAccessible::Role roleOf(QQuickItem *item)
{
    QAccessibleInterface *node = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node != nullptr ? node->role() : QAccessible::NoRole;
}

QRectF sceneArea(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// `after` follows `before` in reading order: further down, or on the same line further along.
bool readsAfter(const QRectF &before, const QRectF &after)
{
    const bool sameLine = after.top() < before.bottom() - 1 && before.top() < after.bottom() - 1;
    return sameLine ? after.left() >= before.left() - 1 : after.top() >= before.top() - 1;
}

// A focus ring of the item is shown: the shared ring that belongs to it, or a text field's own focused border.
bool ringShown(QQuickItem *item)
{
    if (roleOf(item) == QAccessible::EditableText)
        return true;
    const QList<QQuickItem *> rings = QmlScene::findItems(item, QStringLiteral("focusRing"));
    return std::any_of(rings.begin(), rings.end(), [item](QQuickItem *ring) {
        return ring->property("target").value<QQuickItem *>() == item && ring->isVisible() && ring->width() > 0;
    });
}

// The item of the open sheet or dialog (a popup named as a dialog: notices are not), or null.
QQuickItem *openPopup(QQuickView &view)
{
    for (QQuickItem *layer : view.contentItem()->childItems())
        if (layer->inherits("QQuickOverlay"))
            for (QQuickItem *item : layer->childItems())
                if (item->inherits("QQuickPopupItem") && item->isVisible() && roleOf(item) == QAccessible::Dialog &&
                    !nameOf(item).startsWith(QLatin1Char('<')))
                    return item;
    return nullptr;
}

bool isControl(QAccessible::Role role)
{
    // Scroll bars follow the focus as Tab moves it through the list; the keyboard never needs to grab one.
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
           role == QAccessible::PageTab || role == QAccessible::Slider || role == QAccessible::EditableText ||
           role == QAccessible::ComboBox;
}

// One round of Tab from where the focus is: every control it stops at, until it comes back to the first one.
struct Round
{
    QList<QPointer<QQuickItem>> items; // a list may recycle a row that the round has passed
    QStringList names;
    QStringList outOfOrder;  // "a -> b" where b stands before a on the screen
    QStringList withoutRing; // controls that had the focus with no ring shown
    QStringList outOfSight;  // controls that had the focus where the lists holding them did not show them
};

// The whole item shows inside every clipping list or flickable that holds it.
bool inSight(QQuickItem *item)
{
    const QRectF area = sceneArea(item);
    for (QQuickItem *above = item->parentItem(); above != nullptr; above = above->parentItem())
        if (above->inherits("QQuickFlickable") && above->clip() &&
            !sceneArea(above).adjusted(-1, -1, 1, 1).contains(area))
            return false;
    return true;
}

// A sheet or dialog with nothing to press keeps the focus on itself: `scope` is then no stop of the round.
Round tabRound(QQuickView &view, QQuickItem *scope, int limit = 160)
{
    Round round;
    for (int i = 0; i < limit; ++i) {
        // The round begins at the control that has the focus, or at the one Tab reaches first.
        if (i > 0 || !isControl(roleOf(view.activeFocusItem())))
            QTest::keyClick(&view, Qt::Key_Tab);
        spin(10ms);
        QQuickItem *now = view.activeFocusItem();
        if (now == nullptr || round.items.contains(now) || (now == scope && i > 0))
            break;
        if (now == scope)
            continue;
        if (!round.items.isEmpty() && round.items.last() != nullptr &&
            !readsAfter(sceneArea(round.items.last()), sceneArea(now)))
            round.outOfOrder.append(round.names.last() + QStringLiteral(" -> ") + nameOf(now));
        if (!ringShown(now))
            round.withoutRing.append(nameOf(now));
        if (!inSight(now))
            round.outOfSight.append(nameOf(now));
        round.items.append(now);
        round.names.append(nameOf(now));
    }
    return round;
}

// A name ending in ": " stands for every name it begins (a button that says which row it acts on).
bool matches(const QString &name, const QString &expected)
{
    return name == expected || (expected.endsWith(QStringLiteral(": ")) && name.startsWith(expected));
}

// Tabs until the control named `name` has the focus (past `skip` others of that name); fails saying where the
// focus went instead.
::testing::AssertionResult tabTo(QQuickView &view, const QString &name, int skip = 0, int limit = 160)
{
    QStringList seen;
    QQuickItem *passed = nullptr;
    for (int i = 0; i < limit; ++i) {
        QQuickItem *now = view.activeFocusItem();
        if (matches(nameOf(now), name) && now != passed) {
            if (skip == 0)
                return ::testing::AssertionSuccess();
            --skip;
            passed = now;
        }
        seen.append(nameOf(now));
        QTest::keyClick(&view, Qt::Key_Tab);
        spin(10ms);
    }
    seen.removeDuplicates();
    return ::testing::AssertionFailure() << name.toStdString() << " never has the focus, only "
                                         << seen.join(QStringLiteral(" | ")).toStdString();
}

// The controls of the tree that a pointer can use inside `scope`, each as "role name".
QStringList operableControls(QQuickView &view, QQuickItem *scope)
{
    QStringList found;
    for (const AccessibleNode &node : accessibleNodes(&view)) {
        auto *item = qobject_cast<QQuickItem *>(node.node->object());
        if (item == nullptr || !isControl(node.role) || !item->isEnabled() || !item->isVisible())
            continue;
        if (scope != nullptr && !scope->isAncestorOf(item))
            continue;
        found.append(node.name);
    }
    return found;
}

QList<DiscoveredDevice> twoPeers()
{
    DiscoveredDevice pixel = loopbackPeer(QStringLiteral("Pixel de Ana"), QStringLiteral("fp-ana"), 54317);
    pixel.deviceModel = QStringLiteral("Pixel 8 Pro");
    pixel.deviceType = TemDeviceType::mobile;
    DiscoveredDevice laptop = loopbackPeer(QStringLiteral("Portátil de Luis"), QStringLiteral("fp-luis"), 54317);
    laptop.deviceModel = QStringLiteral("ThinkPad X1");
    return {pixel, laptop};
}

// The application's root in a window over the test's fakes: two peers on the network, a queue fed by hand, the
// host's picker, transfer controls that record what they are asked.
struct Session
{
    FakeQueueEngine queue;
    std::shared_ptr<FakeTransferControls> controls = std::make_shared<FakeTransferControls>();
    FakePickerChannel picker;
    std::unique_ptr<ShellHarness> shell;

    explicit Session(ShellHarness::Start start, QList<DiscoveredDevice> peers = twoPeers())
    {
        shell = std::make_unique<ShellHarness>(
            start, QSize(1280, 720), std::move(peers),
            std::vector<ProviderOverride>{
                queueSourcesProvider.overrideWith([this](const Ref &) { return queue.sources(); }),
                transferControlsProvider.overrideWithValue(std::shared_ptr<TransferControls>(controls)),
                // A pill stays until the next one, so a key meant for it never races its three seconds.
                noticeBoardProvider.overrideWith([](const Ref &) {
                    return std::make_shared<NoticeBoard>(NoticeBoard::Durations{.pill = std::chrono::hours(1)});
                }),
            });
        shell->view().engine()->setProperty(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_PICKER_PLUGIN_NAME,
                                            QVariant::fromValue<QObject *>(&picker));
    }
    ShellHarness &operator*() { return *shell; }
    QQuickView &view() { return shell->view(); }
};

// Opens what the control named `name` opens, from the keyboard.
void pressOn(Session &session, const QString &name, Qt::Key key = Qt::Key_Space)
{
    ASSERT_TRUE(tabTo(session.view(), name)) << name.toStdString();
    QTest::keyClick(&session.view(), key);
    spin(400ms);
}

void goTo(Session &session, const QString &path)
{
    ShellHarness &shell = *session;
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    if (path != routePaths::home)
        shell.router().go(path);
    ASSERT_TRUE(shell.settleAt(path));
}

// The queue with one send under way and a finished receive of a folder with two files.
void fillQueue(Session &session)
{
    TransferHistoryEntry history;
    history.sessionId = QStringLiteral("h1");
    history.senderAlias = QStringLiteral("Pixel de Ana");
    history.senderDeviceType = QStringLiteral("mobile");
    history.fileNames = {QStringLiteral("recibos/enero.pdf"), QStringLiteral("recibos/febrero.pdf")};
    history.totalBytes = 2'400'000;
    history.outcome = TransferOutcome::completed;
    history.finishedAt = Timestamp::fromDateTime(QDateTime::currentDateTime().addSecs(-90));
    session.queue.history.append(history);
    goTo(session, routePaths::queue);
    SenderInfo target;
    target.alias = QStringLiteral("Portátil de Luis");
    target.fingerprint = QStringLiteral("fp-luis");
    session.queue.sendStarted.add(TransferSendStarted{.sendId = QStringLiteral("run"),
                                                      .target = target,
                                                      .fileNames = {QStringLiteral("plano.pdf")},
                                                      .displayNames = {QStringLiteral("plano.pdf")},
                                                      .totalBytes = 800'000});
    session.queue.sendProgress.add(TransferSendProgress{.sendId = QStringLiteral("run"),
                                                        .fileId = QStringLiteral("f"),
                                                        .fileName = QStringLiteral("plano.pdf"),
                                                        .displayName = QStringLiteral("plano.pdf"),
                                                        .sentBytes = 200'000,
                                                        .totalBytes = 800'000,
                                                        .bytesPerSecond = 100'000});
    ASSERT_TRUE(waitUntil([&] { return session.shell->visibleItem(QStringLiteral("pauseButton")) != nullptr; }));
    spin(100ms);
}

// The send screen with a typed text in the selection.
void sendWithText(Session &session)
{
    goTo(session, routePaths::send);
    pressOn(session, tables().send.text_label);
    for (const char letter : std::string_view("hola"))
        QTest::keyClick(&session.view(), letter);
    pressOn(session, tables().send.text_sheet_add);
    ASSERT_TRUE(waitUntil([&] { return session.shell->visibleItem(QStringLiteral("selectionRow")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return openPopup(session.view()) == nullptr; })) << "the sheet has gone";
}

void onSetupSlide(Session &session)
{
    ASSERT_TRUE(session.shell->settleAt(routePaths::onboarding));
    for (int slide = 0; slide < 2; ++slide)
        pressOn(session, tables().onboarding.get_started);
}

// One place of the application, brought about from the keyboard where a user would.
struct Place
{
    const char *name;
    ShellHarness::Start start;
    std::function<void(Session &)> reach;
    // Controls the round must pass, in this order (others may stand between them).
    std::function<QStringList()> expected;
    // An open sheet or dialog: the round stays inside it, and Escape closes it and gives the focus back to this
    // control (the one that opened it).
    std::function<QString()> opener = {};
    // The round stays inside the item of this name (a card over the page below).
    const char *scope = nullptr;
};

std::function<void(Session &)> at(const QString &path)
{
    return [path](Session &session) { goTo(session, path); };
}

// Reaches `path`, then opens what `control` opens from the keyboard.
std::function<void(Session &)> openFrom(const QString &path, std::function<QString()> control,
                                        std::function<void(Session &)> before = {}, Qt::Key key = Qt::Key_Space)
{
    return [path, control, before, key](Session &session) {
        if (before)
            before(session);
        else
            goTo(session, path);
        pressOn(session, control(), key);
        ASSERT_NE(openPopup(session.view()), nullptr)
            << control().toStdString() << " opens, focus on " << nameOf(session.view().activeFocusItem()).toStdString();
    };
}

// The trusted devices screen with one device on it.
void trustedAna(Session &session)
{
    runTask(session.shell->container()
                .notifier(trustedDevicesProvider)
                ->trust(QStringLiteral("Pixel de Ana"), QStringLiteral("Pixel 8 Pro"), QStringLiteral("mobile"),
                        QStringLiteral("0123456789abcdef0123")));
    goTo(session, routePaths::trustedDevices);
}

QString revokeAna()
{
    return tables().trusted_devices.revoke_tooltip + QStringLiteral(": Pixel de Ana");
}

QString destinationTile()
{
    return tables().send.select_destination_state + QStringLiteral(": ") + tables().send.tap_to_choose_device;
}

const QString kErrorLog = QStringLiteral("Bad state: Pixel de Ana: connection refused\n#0 sendFiles");

// Home with an error notice that has a detail over it.
void errorNotice(Session &session)
{
    goTo(session, routePaths::home);
    session.shell->root().notices()->show(Notice{.message = QStringLiteral("Pixel de Ana: connection refused"),
                                                 .kind = Notice::Kind::error,
                                                 .detail = kErrorLog});
    ASSERT_TRUE(waitUntil([&] { return session.shell->visibleItem(QStringLiteral("pillChevron")) != nullptr; }));
}

const std::vector<Place> &places()
{
    static const std::vector<Place> all{
        {"home", ShellHarness::Start::complete, at(routePaths::home),
         [] {
             return QStringList{tables().home.add_peer_tooltip,
                                tables().settings.theme_change_to_dark,
                                tables().home.open_settings,
                                tables().home.refresh,
                                QStringLiteral("Pixel de Ana"),
                                QStringLiteral("Portátil de Luis"),
                                tables().send.title,
                                tables().common.navbar_home,
                                tables().common.navbar_transfers,
                                tables().common.navbar_settings};
         }},
        {"send_selection", ShellHarness::Start::complete, sendWithText,
         [] {
             return QStringList{tables().common.back,
                                tables().settings.theme_change_to_dark,
                                tables().send.photos_videos,
                                tables().send.files_label,
                                tables().send.folders_label,
                                tables().send.text_label,
                                tables().send.paste_label,
                                tables().common.delete_ + QStringLiteral(": "),
                                destinationTile()};
         }},
        {"send_empty", ShellHarness::Start::complete, at(routePaths::send),
         [] {
             return QStringList{tables().send.paste_label, tables().send.drag_or_tap_hint, destinationTile()};
         }},
        {"device_picker", ShellHarness::Start::complete, openFrom(routePaths::send, destinationTile, sendWithText),
         [] {
             return QStringList{tables().send.local_room_title, QStringLiteral("Pixel de Ana"),
                                QStringLiteral("Portátil de Luis")};
         },
         destinationTile},
        {"text_sheet", ShellHarness::Start::complete,
         openFrom(routePaths::send, [] { return tables().send.text_label; }),
         [] {
             return QStringList{tables().send.text_sheet_title, tables().send.text_sheet_cancel,
                                tables().send.text_sheet_add};
         },
         [] { return tables().send.text_label; }},
        {"queue_rows", ShellHarness::Start::complete, fillQueue,
         [] {
             return QStringList{tables().common.back,
                                tables().queue.filter_all,
                                tables().queue.filter_active,
                                tables().queue.filter_sent,
                                tables().queue.filter_received,
                                tables().queue.tooltip_sort_recent,
                                tables().transfer.pause + QStringLiteral(": "),
                                tables().transfer.cancel + QStringLiteral(": "),
                                QStringLiteral("recibos"),
                                tables().common.navbar_home};
         }},
        {"queue_tree", ShellHarness::Start::complete,
         [](Session &session) {
             fillQueue(session);
             pressOn(session, QStringLiteral("recibos"));
         },
         // The row's header, then the folder in its tree.
         [] {
             return QStringList{QStringLiteral("recibos"), QStringLiteral("recibos")};
         }},
        {"settings", ShellHarness::Start::complete, at(routePaths::settings),
         [] {
             const auto &s = tables().settings;
             return QStringList{tables().common.back,
                                s.theme_light,
                                s.theme_dark,
                                s.theme_system,
                                s.theme_amoled,
                                s.language,
                                s.device_alias,
                                s.avatar,
                                s.color_tag + QStringLiteral(" 1"),
                                s.color_tag + QStringLiteral(" 6"),
                                QStringLiteral("Mbps"),
                                QStringLiteral("GB/s"),
                                s.refresh_interval_fluid,
                                s.refresh_interval_economy,
                                s.max_concurrent,
                                s.use_https,
                                s.reset_tls_identity,
                                s.require_pin,
                                s.compress_on_send,
                                s.web_receiver,
                                s.clear_cache,
                                s.trusted_devices,
                                s.max_trusted,
                                s.require_consent,
                                s.auto_accept,
                                s.open_source_licenses,
                                tables().common.navbar_settings};
         }},
        {"language_sheet", ShellHarness::Start::complete,
         openFrom(routePaths::settings, [] { return tables().settings.language; }),
         [] {
             return QStringList{QStringLiteral("Español"), QStringLiteral("English")};
         },
         [] { return tables().settings.language; }},
        {"avatar_sheet", ShellHarness::Start::complete,
         openFrom(routePaths::settings, [] { return tables().settings.avatar; }),
         [] {
             return QStringList{tables().settings.avatar_choose_file, tables().settings.avatar_use_emoji};
         },
         [] { return tables().settings.avatar; }},
        {"reset_tls_dialog", ShellHarness::Start::complete,
         openFrom(routePaths::settings, [] { return tables().settings.reset_tls_identity; }),
         [] { return QStringList{tables().common.cancel}; }, [] { return tables().settings.reset_tls_identity; }},
        {"alias_dialog", ShellHarness::Start::complete,
         openFrom(routePaths::settings, [] { return tables().settings.device_alias; }),
         [] {
             return QStringList{tables().common.cancel, tables().common.save};
         },
         [] { return tables().settings.device_alias; }},
        {"add_peer_dialog", ShellHarness::Start::complete,
         openFrom(routePaths::home, [] { return tables().home.add_peer_tooltip; }),
         [] {
             return QStringList{tables().home.add_peer_ip_label, tables().common.cancel,
                                tables().home.add_peer_connect};
         },
         [] { return tables().home.add_peer_tooltip; }},
        // F6 opens the detail of the error notice shown, whatever has the focus.
        {"error_detail", ShellHarness::Start::complete,
         openFrom(
             routePaths::home, [] { return tables().home.add_peer_tooltip; }, errorNotice, Qt::Key_F6),
         [] {
             return QStringList{tables().common.copy_logs, tables().common.close};
         },
         [] { return tables().home.add_peer_tooltip; }},
        // A sheet with nothing to press: Tab stays on it, Escape closes it.
        {"diagnostics_sheet", ShellHarness::Start::complete,
         openFrom(
             routePaths::home, [] { return QStringLiteral("Pixel de Ana"); }, {}, Qt::Key_Menu),
         [] { return QStringList(); }, [] { return QStringLiteral("Pixel de Ana"); }},
        {"trusted_devices", ShellHarness::Start::complete, trustedAna,
         [] {
             return QStringList{tables().common.back, revokeAna()};
         }},
        {"revoke_dialog", ShellHarness::Start::complete, openFrom(routePaths::trustedDevices, revokeAna, trustedAna),
         [] {
             return QStringList{tables().common.cancel, tables().trusted_devices.revoke};
         },
         revokeAna},
        {"receive_consent",
         ShellHarness::Start::complete,
         [](Session &session) {
             goTo(session, routePaths::home);
             session.shell->askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 2);
             ASSERT_TRUE(session.shell->settleAt(routePaths::receive));
             spin(300ms);
         },
         [] {
             return QStringList{tables().receive.accept, tables().receive.reject, tables().receive.remember_device};
         },
         {},
         "receiveModal"},
        {"onboarding_intro", ShellHarness::Start::fresh,
         [](Session &session) { ASSERT_TRUE(session.shell->settleAt(routePaths::onboarding)); },
         [] {
             return QStringList{tables().onboarding.get_started, tables().onboarding.skip};
         }},
        {"onboarding_setup", ShellHarness::Start::fresh, onSetupSlide,
         [] {
             const auto &o = tables().onboarding;
             return QStringList{
                 tables().settings.choose_avatar_sheet, o.device_name,  o.brand_color + QStringLiteral(" 1"),
                 o.brand_color + QStringLiteral(" 6"),  o.finish_setup, o.skip};
         }},
        {"emoji_picker", ShellHarness::Start::fresh,
         openFrom(
             routePaths::onboarding, [] { return tables().settings.choose_avatar_sheet; }, onSetupSlide),
         [] {
             return QStringList{tables().onboarding.emoji.category_human, QStringLiteral("💻")};
         },
         [] { return tables().settings.choose_avatar_sheet; }},
    };
    return all;
}

} // namespace

TEST(Keyboard, TabGoesRoundEveryControlInReadingOrderWithItsRing)
{
    QAccessible::setActive(true);
    for (const Place &place : places()) {
        SCOPED_TRACE(place.name);
        Session session(place.start);
        place.reach(session);
        if (::testing::Test::HasFatalFailure())
            return;
        QQuickView &view = session.view();
        QQuickItem *scope = openPopup(view);
        if (place.scope != nullptr)
            scope = session.shell->visibleItem(QString::fromLatin1(place.scope));
        ASSERT_EQ(scope != nullptr, place.opener || place.scope != nullptr) << "a sheet or dialog is open";

        // A screen of its own is read from its start; a sheet, a dialog or a card over the page from where it put
        // the focus.
        if (scope == nullptr)
            view.contentItem()->nextItemInFocusChain(true)->forceActiveFocus(Qt::TabFocusReason);
        const Round round = tabRound(view, scope);
        const QString trace = round.names.join(QStringLiteral(" | "));
        // Reading order: the expected controls in turn, each below or after the one before.
        auto from = round.names.cbegin();
        for (const QString &name : place.expected()) {
            const auto at =
                std::find_if(from, round.names.cend(), [&](const QString &seen) { return matches(seen, name); });
            EXPECT_NE(at, round.names.cend()) << name.toStdString() << " in order, in: " << trace.toStdString();
            if (at != round.names.cend())
                from = at + 1;
        }
        EXPECT_EQ(round.outOfOrder, QStringList()) << trace.toStdString();
        EXPECT_EQ(round.withoutRing, QStringList()) << "every control shows where the focus is";
        EXPECT_EQ(round.outOfSight, QStringList()) << "a control reached by Tab scrolls into view";
        // Every control a pointer can use on the screen (or in its sheet) is on the round, and nothing else is.
        QStringList missing = operableControls(view, scope);
        for (const QString &name : round.names)
            missing.removeOne(name);
        EXPECT_EQ(missing, QStringList()) << trace.toStdString();
        if (scope != nullptr) {
            for (qsizetype i = 0; i < round.items.size(); ++i) {
                if (round.items[i] != nullptr) {
                    EXPECT_TRUE(scope->isAncestorOf(round.items[i])) << round.names[i].toStdString() << " lies outside";
                }
            }
        }

        if (place.opener) {
            QTest::keyClick(&view, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return openPopup(view) == nullptr; })) << "Escape closes it";
            EXPECT_TRUE(waitUntil([&] { return nameOf(view.activeFocusItem()) == place.opener(); }))
                << "the focus goes back to " << place.opener().toStdString() << ", not to "
                << nameOf(view.activeFocusItem()).toStdString();
        }
    }
}

namespace {

const Place &place(std::string_view name)
{
    const auto found =
        std::find_if(places().begin(), places().end(), [name](const Place &place) { return name == place.name; });
    if (found == places().end())
        throw std::invalid_argument(std::string(name));
    return *found;
}

bool popupShown(Session &session)
{
    return waitUntil([&] { return openPopup(session.view()) != nullptr; });
}

bool popupGone(Session &session)
{
    return waitUntil([&] { return openPopup(session.view()) == nullptr; });
}

bool routeIs(Session &session, const QString &path)
{
    return waitUntil([&] { return session.shell->router().currentPath().startsWith(path); });
}

bool checked(Session &session, QAccessible::Role role, const QString &name)
{
    return waitUntil([&] {
        QAccessibleInterface *node = findNode(&session.view(), role, name);
        return node != nullptr && node->state().checked;
    });
}

bool nodeShown(Session &session, QAccessible::Role role, const QString &name)
{
    return waitUntil([&] { return findNode(&session.view(), role, name) != nullptr; });
}

bool stored(Session &session, const std::function<bool(ProviderContainer &)> &read)
{
    return waitUntil([&] { return read(session.shell->container()); });
}

bool called(Session &session, const QString &call)
{
    return waitUntil([&] { return session.controls->calls.contains(call); });
}

// A control of a place, the key pressed on it, and what must follow.
struct Act
{
    const char *place;
    std::function<QString()> control;
    Qt::Key key;
    std::function<bool(Session &)> happened;
    const char *what;
    int skip = 0; // the control is the next one of its name after this many
};

} // namespace

TEST(Keyboard, SpaceAndEnterDoWhatAClickDoes)
{
    QAccessible::setActive(true);
    const Act acts[] = {
        {"home", [] { return tables().common.navbar_transfers; }, Qt::Key_Space,
         [](Session &s) { return routeIs(s, routePaths::queue); }, "a tab opens its page"},
        {"home", [] { return tables().home.open_settings; }, Qt::Key_Return,
         [](Session &s) { return routeIs(s, routePaths::settings); }, "the top bar's button"},
        {"home", [] { return QStringLiteral("Pixel de Ana"); }, Qt::Key_Enter,
         [](Session &s) { return routeIs(s, routePaths::send); }, "a peer's card sends to it"},
        {"home", [] { return QStringLiteral("Pixel de Ana"); }, Qt::Key_Menu, popupShown,
         "the menu key does what a long press does: the diagnostics"},
        {"home", [] { return tables().settings.theme_change_to_dark; }, Qt::Key_Space,
         [](Session &s) {
             return stored(s, [](ProviderContainer &c) { return c.read(themeModeProvider) == ThemeMode::dark; });
         },
         "the theme"},
        {"home", [] { return tables().send.title; }, Qt::Key_Return,
         [](Session &s) { return routeIs(s, routePaths::send); }, "the floating button"},
        {"home", [] { return tables().home.add_peer_tooltip; }, Qt::Key_Return, popupShown, "the add-peer dialog"},
        {"send_empty", [] { return tables().send.drag_or_tap_hint; }, Qt::Key_Space,
         [](Session &s) {
             return waitUntil([&] { return s.picker.kinds == QList<int>{static_cast<int>(PickKind::Files)}; });
         },
         "the empty hint picks files"},
        {"send_empty", [] { return tables().send.folders_label; }, Qt::Key_Enter,
         [](Session &s) {
             return waitUntil([&] { return s.picker.kinds == QList<int>{static_cast<int>(PickKind::Folder)}; });
         },
         "a selector card"},
        {"send_selection", [] { return tables().common.delete_ + QStringLiteral(": "); }, Qt::Key_Space,
         [](Session &s) {
             return waitUntil([&] { return s.shell->visibleItem(QStringLiteral("selectionRow")) == nullptr; });
         },
         "a row's remove button"},
        {"send_selection", destinationTile, Qt::Key_Return, popupShown, "the destination tile opens the picker"},
        {"device_picker", [] { return QStringLiteral("Pixel de Ana"); }, Qt::Key_Space,
         [](Session &s) { return checked(s, QAccessible::CheckBox, QStringLiteral("Pixel de Ana")); }, "a check row"},
        {"device_picker", [] { return tables().send.local_room_title; }, Qt::Key_Return,
         [](Session &s) {
             return checked(s, QAccessible::CheckBox, QStringLiteral("Pixel de Ana")) &&
                    checked(s, QAccessible::CheckBox, QStringLiteral("Portátil de Luis"));
         },
         "the local room takes every peer"},
        {"text_sheet", [] { return tables().send.text_sheet_cancel; }, Qt::Key_Space, popupGone, "cancel"},
        {"error_detail", [] { return tables().common.copy_logs; }, Qt::Key_Space,
         [](Session &s) {
             return waitUntil([&] {
                 return s.shell->root().notices()->pill().value(QStringLiteral("message")) ==
                        tables().common.copied_to_clipboard;
             });
         },
         "copy the log"},
        {"queue_rows", [] { return tables().queue.filter_sent; }, Qt::Key_Space,
         [](Session &s) { return checked(s, QAccessible::RadioButton, tables().queue.filter_sent); }, "a filter"},
        {"queue_rows", [] { return tables().queue.tooltip_sort_recent; }, Qt::Key_Enter,
         [](Session &s) { return nodeShown(s, QAccessible::Button, tables().queue.tooltip_sort_completed); },
         "the sort"},
        {"queue_rows", [] { return QStringLiteral("recibos"); }, Qt::Key_Return,
         [](Session &s) {
             return waitUntil([&] { return s.shell->visibleItem(QStringLiteral("fileTree")) != nullptr; });
         },
         "a row's header opens its tree"},
        {"queue_rows", [] { return tables().transfer.pause + QStringLiteral(": "); }, Qt::Key_Space,
         [](Session &s) { return called(s, QStringLiteral("pauseOutbound run")); }, "pause"},
        {"queue_rows", [] { return tables().transfer.cancel + QStringLiteral(": "); }, Qt::Key_Enter,
         [](Session &s) { return called(s, QStringLiteral("cancelOutbound run")); }, "cancel"},
        {"queue_tree", [] { return QStringLiteral("recibos"); }, Qt::Key_Space,
         [](Session &s) { return nodeShown(s, QAccessible::StaticText, QStringLiteral("enero.pdf")); },
         "a folder of the tree opens", 1},
        {"settings", [] { return tables().settings.theme_dark; }, Qt::Key_Space,
         [](Session &s) {
             return stored(s, [](ProviderContainer &c) { return c.read(themeModeProvider) == ThemeMode::dark; });
         },
         "a segment"},
        {"settings", [] { return tables().settings.theme_amoled; }, Qt::Key_Space,
         [](Session &s) { return stored(s, [](ProviderContainer &c) { return c.read(amoledProvider); }); },
         "a switch stores what it shows"},
        {"settings", [] { return tables().settings.use_https; }, Qt::Key_Return,
         [](Session &s) {
             return stored(s, [](ProviderContainer &c) { return c.read(transferPreferencesProvider).useHttps; });
         },
         "a switch by Enter"},
        {"settings", [] { return tables().settings.color_tag + QStringLiteral(" 2"); }, Qt::Key_Space,
         [](Session &s) {
             return stored(s, [](ProviderContainer &c) {
                 const AsyncValue<LocalDeviceInfo> identity = c.read(localDeviceInfoProvider);
                 return identity.valueOrNull() != nullptr &&
                        identity.valueOrNull()->colorTag == QLatin1String("10B981");
             });
         },
         "a colour swatch"},
        {"settings", [] { return tables().settings.max_concurrent; }, Qt::Key_Right,
         [](Session &s) {
             return stored(
                 s, [](ProviderContainer &c) { return c.read(transferPreferencesProvider).concurrentLimit == 5; });
         },
         "a slider moves a stop with the arrows"},
        {"settings", [] { return tables().settings.language; }, Qt::Key_Enter, popupShown, "an action row"},
        {"settings", [] { return tables().settings.avatar; }, Qt::Key_Space, popupShown, "the avatar row"},
        {"settings", [] { return tables().settings.trusted_devices; }, Qt::Key_Space,
         [](Session &s) { return routeIs(s, routePaths::trustedDevices); }, "the trusted devices row"},
        {"language_sheet", [] { return QStringLiteral("Español"); }, Qt::Key_Space, popupGone, "a sheet's entry"},
        {"alias_dialog", [] { return tables().common.cancel; }, Qt::Key_Space, popupGone, "a dialog's button"},
        {"trusted_devices", revokeAna, Qt::Key_Return, popupShown, "revoke asks first"},
        {"revoke_dialog", [] { return tables().trusted_devices.revoke; }, Qt::Key_Return,
         [](Session &s) {
             return stored(s, [](ProviderContainer &c) {
                 return !c.notifier(trustedDevicesProvider)->isTrusted(QStringLiteral("0123456789abcdef0123"));
             });
         },
         "the dialog's confirm"},
        {"receive_consent", [] { return tables().receive.remember_device; }, Qt::Key_Space,
         [](Session &s) { return checked(s, QAccessible::CheckBox, tables().receive.remember_device); },
         "the remember box"},
        {"receive_consent", [] { return tables().receive.reject; }, Qt::Key_Return,
         [](Session &s) {
             return waitUntil([&] { return !s.shell->router().currentPath().startsWith(routePaths::receive); });
         },
         "reject answers and leaves"},
        {"onboarding_intro", [] { return tables().onboarding.get_started; }, Qt::Key_Return,
         [](Session &s) {
             return waitUntil(
                 [&] { return s.shell->visibleItem(QStringLiteral("slides"))->property("currentIndex").toInt() == 1; });
         },
         "the main button moves on"},
        {"onboarding_intro", [] { return tables().onboarding.skip; }, Qt::Key_Space,
         [](Session &s) { return routeIs(s, routePaths::home); }, "skip"},
        {"onboarding_setup", [] { return tables().onboarding.brand_color + QStringLiteral(" 3"); }, Qt::Key_Space,
         [](Session &s) {
             return checked(s, QAccessible::RadioButton, tables().onboarding.brand_color + QStringLiteral(" 3"));
         },
         "a colour of the set-up"},
        {"onboarding_setup", [] { return tables().settings.choose_avatar_sheet; }, Qt::Key_Enter, popupShown,
         "the avatar opens the emoji picker"},
        {"emoji_picker", [] { return tables().onboarding.emoji.category_human; }, Qt::Key_Space,
         [](Session &s) { return checked(s, QAccessible::RadioButton, tables().onboarding.emoji.category_human); },
         "a category"},
        {"emoji_picker", [] { return QStringLiteral("💻"); }, Qt::Key_Return, popupGone, "an emoji is chosen"},
    };
    for (const Act &act : acts) {
        SCOPED_TRACE(std::string(act.place) + ": " + act.what);
        Session session(place(act.place).start);
        place(act.place).reach(session);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(tabTo(session.view(), act.control(), act.skip));
        QTest::keyClick(&session.view(), act.key);
        EXPECT_TRUE(act.happened(session)) << act.control().toStdString();
    }
}

// The ring stands out in both themes: drawn in the focus colour round the control. Saved as
// artifacts/keyboard/<control>-<theme>.png for a person to look at.
TEST(Keyboard, FocusRingsShowInBothThemes)
{
    struct Shot
    {
        const char *place;
        std::function<QString()> control;
        const char *file;
    };
    const Shot shots[] = {
        {"home", [] { return QStringLiteral("Pixel de Ana"); }, "device_card"},
        {"home", [] { return tables().common.navbar_transfers; }, "tab"},
        {"settings", [] { return tables().settings.theme_dark; }, "segment"},
        {"settings", [] { return tables().settings.theme_amoled; }, "switch"},
        {"settings", [] { return tables().settings.language; }, "action_row"},
        {"queue_rows", [] { return tables().queue.filter_sent; }, "filter_pill"},
        {"send_empty", [] { return tables().send.text_label; }, "selector_card"},
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.file);
        Session session(place(shot.place).start);
        place(shot.place).reach(session);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(tabTo(session.view(), shot.control()));
        QQuickItem *control = session.view().activeFocusItem();
        QQuickItem *ring = nullptr;
        for (QQuickItem *candidate : QmlScene::findItems(control, QStringLiteral("focusRing")))
            if (candidate->property("target").value<QQuickItem *>() == control)
                ring = candidate;
        ASSERT_NE(ring, nullptr);
        for (const auto &[variant, theme, colour] :
             {std::tuple{0, "light", QColor(0x00, 0x5C, 0x99)}, std::tuple{1, "dark", QColor(0x8A, 0xEB, 0xFF)}}) {
            setThemeVariant(*session.view().engine(), variant);
            ASSERT_TRUE(waitUntil([&] { return session.shell->themeSettled(); }));
            spin(200ms);
            EXPECT_TRUE(ringShown(control)) << theme;
            // The middle of the ring's left side, in the window's picture.
            const QRectF area = sceneArea(ring);
            const QImage picture = session.view().grabWindow();
            const QColor drawn = picture.pixelColor(QPoint(int(area.left()) + 1, int(area.center().y())));
            EXPECT_LE(std::abs(drawn.red() - colour.red()) + std::abs(drawn.green() - colour.green()) +
                          std::abs(drawn.blue() - colour.blue()),
                      24)
                << theme << ": " << drawn.name().toStdString();
            session.shell->screenshot(QStringLiteral("%1-%2").arg(QLatin1String(shot.file), QLatin1String(theme)),
                                      QStringLiteral("keyboard"));
        }
    }
}

namespace {

// The session ids of the consent requests that wait for an answer.
QStringList pending(Session &session)
{
    QStringList ids;
    for (const ConsentRequest &request : session.shell->container().notifier(receiveConsentProvider)->state())
        ids.append(request.sessionId);
    return ids;
}

// The consent screen holds the keyboard itself, on none of the card's controls: the page round the card.
bool onTheCard(Session &session)
{
    QQuickItem *focus = session.view().activeFocusItem();
    QQuickItem *card = session.shell->visibleItem(QStringLiteral("receiveModal"));
    return focus != nullptr && card != nullptr && focus->isAncestorOf(card) && !isControl(roleOf(focus));
}

} // namespace

// Two senders wait. Space on the first card's Accept answers the first request only: the next card takes the focus
// back to itself, so no further Space or Enter answers a request the user has not read.
TEST(Keyboard, EachRequestTakesTheFocusBackToItsCard)
{
    QAccessible::setActive(true);
    Session session(ShellHarness::Start::complete);
    QQuickView &view = session.view();
    goTo(session, routePaths::home);
    session.shell->askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 1);
    session.shell->askConsent(QStringLiteral("s2"), QStringLiteral("Portátil de Luis"), 3);
    ASSERT_TRUE(session.shell->settleAt(routePaths::receive));
    EXPECT_TRUE(onTheCard(session)) << nameOf(view.activeFocusItem()).toStdString();

    ASSERT_TRUE(tabTo(view, tables().receive.accept));
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_EQ(pending(session), QStringList{QStringLiteral("s2")});
    EXPECT_TRUE(onTheCard(session)) << nameOf(view.activeFocusItem()).toStdString();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&view, key);
    EXPECT_EQ(pending(session), QStringList{QStringLiteral("s2")});
    EXPECT_EQ(session.shell->visibleItem(QStringLiteral("senderName"))->property("text").toString(),
              QStringLiteral("Portátil de Luis"));

    // The next request is answered once the user goes to its answers.
    ASSERT_TRUE(tabTo(view, tables().receive.reject));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(pending(session), QStringList());
}

// Qt leaves the focus on a control that hides; a hidden control takes no key. The queue's Clear button hides as it
// clears, with the focus on it; an empty consent screen has no answers for Tab to reach.
TEST(Keyboard, HiddenControlsTakeNoKeys)
{
    QAccessible::setActive(true);
    {
        Session session(ShellHarness::Start::complete);
        fillQueue(session);
        ASSERT_TRUE(tabTo(session.view(), tables().queue.clear_all));
        QTest::keyClick(&session.view(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return session.shell->visibleItem(QStringLiteral("clearButton")) == nullptr; }));
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(&session.view(), key);
        EXPECT_EQ(session.queue.historyClears, 1);
    }
    {
        Session session(ShellHarness::Start::complete);
        goTo(session, routePaths::home);
        session.shell->router().push(routePaths::receive);
        ASSERT_TRUE(session.shell->settleAt(routePaths::receive));
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
            QTest::keyClick(&session.view(), key);
            QQuickItem *focus = session.view().activeFocusItem();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(focus->isVisible()) << nameOf(focus).toStdString() << " has the focus, hidden";
        }
        // A request that comes in now is the card's, and Tab reaches its answers.
        session.shell->askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 1);
        ASSERT_TRUE(waitUntil([&] { return session.shell->visibleItem(QStringLiteral("receiveModal")) != nullptr; }));
        EXPECT_TRUE(onTheCard(session)) << nameOf(session.view().activeFocusItem()).toStdString();
        EXPECT_TRUE(tabTo(session.view(), tables().receive.accept));
    }
}

// The router lays the consent screen over the page while a dialog or sheet is open on it. Whatever the user goes
// on typing into it reaches it and never the card's answers; as it closes, the keyboard goes to the card and not
// back to the control that opened it on the page below.
TEST(Keyboard, ARequestArrivingUnderADialogWaitsForItToClose)
{
    QAccessible::setActive(true);
    struct Case
    {
        const char *place;
        std::vector<Qt::Key> keys;
    };
    const Case cases[] = {
        {"add_peer_dialog", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}},
        {"add_peer_dialog", {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}},
        {"add_peer_dialog", {Qt::Key_Tab, Qt::Key_Return}},
        {"add_peer_dialog", {Qt::Key_Return}},
        {"language_sheet", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab}},
        {"language_sheet", {Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Tab}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place + (": " + std::to_string(&c - cases)));
        Session session(place(c.place).start);
        place(c.place).reach(session);
        if (::testing::Test::HasFatalFailure())
            return;
        QQuickView &view = session.view();
        session.shell->askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 1);
        ASSERT_TRUE(session.shell->settleAt(routePaths::receive));
        for (const Qt::Key key : c.keys) {
            // Closed by a key, or on its way out.
            QQuickItem *popup = openPopup(view);
            if (popup == nullptr || PopupCount::instance().value() == 0)
                break;
            EXPECT_TRUE(popup == view.activeFocusItem() || popup->isAncestorOf(view.activeFocusItem()))
                << nameOf(view.activeFocusItem()).toStdString() << " has the keys typed into the open "
                << nameOf(popup).toStdString();
            QTest::keyClick(&view, key);
            spin(20ms);
            ASSERT_EQ(pending(session), QStringList{QStringLiteral("s1")}) << "a key typed into it answered";
        }
        if (openPopup(view) != nullptr)
            QTest::keyClick(&view, Qt::Key_Escape);
        ASSERT_TRUE(popupGone(session));
        EXPECT_TRUE(onTheCard(session)) << nameOf(view.activeFocusItem()).toStdString() << " has the focus";
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return})
            QTest::keyClick(&view, key);
        EXPECT_EQ(pending(session), QStringList{QStringLiteral("s1")});
        EXPECT_TRUE(tabTo(view, tables().receive.accept, 0, 4));
    }
}

// F6 opens an error's detail only while a pill that has one is shown.
TEST(Keyboard, TheNoticeKeyOpensOnlyTheDetailOfAnErrorWithOne)
{
    QAccessible::setActive(true);
    Session session(ShellHarness::Start::complete);
    goTo(session, routePaths::home);
    ASSERT_TRUE(tabTo(session.view(), tables().home.open_settings));
    NoticeBoard &board = *session.shell->root().notices();
    const Notice withoutDetail[] = {
        {.message = QStringLiteral("Copiado"), .kind = Notice::Kind::success, .detail = kErrorLog},
        {.message = QStringLiteral("Sin red"), .kind = Notice::Kind::neutral, .detail = kErrorLog},
        {.message = QStringLiteral("Falló"), .kind = Notice::Kind::error, .detail = {}},
    };
    for (const Notice &notice : withoutDetail) {
        SCOPED_TRACE(notice.message.toStdString());
        board.show(notice);
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *message = session.shell->visibleItem(QStringLiteral("pillMessage"));
            return message != nullptr && message->property("text").toString() == notice.message;
        }));
        QTest::keyClick(&session.view(), Qt::Key_F6);
        spin(300ms);
        EXPECT_EQ(openPopup(session.view()), nullptr);
        EXPECT_EQ(nameOf(session.view().activeFocusItem()), tables().home.open_settings);
    }
    board.show(Notice{.message = QStringLiteral("Falló"), .kind = Notice::Kind::error, .detail = kErrorLog});
    ASSERT_TRUE(waitUntil([&] { return session.shell->visibleItem(QStringLiteral("pillChevron")) != nullptr; }));
    QTest::keyClick(&session.view(), Qt::Key_F6);
    ASSERT_TRUE(popupShown(session));
    QQuickItem *log = session.shell->visibleItem(QStringLiteral("errorLog"));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->property("text").toString(), kErrorLog);
}

namespace {

// The send screen with a text in the selection and Pixel de Ana chosen from the picker, all by keyboard.
void readyToSend(Session &session)
{
    sendWithText(session);
    pressOn(session, destinationTile());
    pressOn(session, QStringLiteral("Pixel de Ana"));
    pressOn(session, tables().send.plural_destinations(1));
    ASSERT_TRUE(popupGone(session));
}

} // namespace

namespace {

// The drop zone of the send screen, held as while a drop is being taken in: its reading runs on the shared workers,
// which the software renderer needs to draw, so the test holds the zone's state instead of the workers.
QQuickItem *holdDropZone(Session &session, bool processing)
{
    QQuickItem *zone = session.shell->visibleItem(QStringLiteral("sendDropZone"));
    if (zone != nullptr)
        zone->setProperty("processing", processing);
    spin(100ms);
    return zone;
}

} // namespace

// While a drop is being taken in, the screen under its layer answers no key: Send, the pickers and the
// destination tile do nothing and Tab passes them by. Once the drop is in, the control that had the focus has it
// again and acts.
TEST(Keyboard, NoKeyActsUnderADropBeingTakenIn)
{
    QAccessible::setActive(true);
    struct Case
    {
        std::function<QString()> control;
        Qt::Key key;
        std::function<bool(Session &)> acted;
        const char *what;
    };
    const Case cases[] = {
        {[] { return tables().send.send_button; }, Qt::Key_Space,
         [](Session &s) { return s.shell->router().currentPath().startsWith(routePaths::queue); }, "send"},
        {[] { return tables().send.files_label; }, Qt::Key_Return, [](Session &s) { return !s.picker.kinds.isEmpty(); },
         "a picker"},
        {[] { return tables().send.sending_to + QStringLiteral(": Pixel de Ana"); }, Qt::Key_Space,
         [](Session &s) { return openPopup(s.view()) != nullptr; }, "the destination picker"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        Session session(ShellHarness::Start::complete);
        readyToSend(session);
        if (::testing::Test::HasFatalFailure())
            return;
        QQuickView &view = session.view();
        ASSERT_TRUE(tabTo(view, test.control()));
        QQuickItem *control = view.activeFocusItem();
        ASSERT_NE(holdDropZone(session, true), nullptr);
        ASSERT_NE(session.shell->visibleItem(QStringLiteral("dropOverlay")), nullptr);
        QTest::keyClick(&view, test.key);
        spin(300ms);
        EXPECT_FALSE(test.acted(session)) << "under the layer";
        holdDropZone(session, false);
        EXPECT_EQ(view.activeFocusItem(), control) << "the focus is back on " << test.control().toStdString()
                                                   << ", not on " << nameOf(view.activeFocusItem()).toStdString();
        QTest::keyClick(&view, test.key);
        EXPECT_TRUE(waitUntil([&] { return test.acted(session); })) << "the drop is in";
    }

    // Tab and Shift+Tab go round the top bar alone meanwhile.
    Session session(ShellHarness::Start::complete);
    readyToSend(session);
    ASSERT_TRUE(tabTo(session.view(), tables().send.send_button));
    QQuickItem *zone = holdDropZone(session, true);
    ASSERT_NE(zone, nullptr);
    QStringList met;
    for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(&session.view(), Qt::Key_Tab, modifier);
            spin(10ms);
            QQuickItem *now = session.view().activeFocusItem();
            EXPECT_NE(now, nullptr);
            if (now != nullptr && zone->isAncestorOf(now))
                met.append(nameOf(now));
        }
    }
    EXPECT_EQ(met, QStringList()) << "controls under the layer";
}

namespace {

// Peers named "Equipo 01" on, as many as `count`, in the order discovery lists them.
QList<DiscoveredDevice> manyPeers(int count)
{
    QList<DiscoveredDevice> peers;
    for (int i = 1; i <= count; ++i)
        peers.append(loopbackPeer(QStringLiteral("Equipo %1").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("fp-%1").arg(i), 54317));
    return peers;
}

struct Walk
{
    QStringList names;      // every control met, `until` last
    QStringList outOfSight; // met where the lists holding them did not show them
};

// Tab (Shift+Tab going back) from the focus on until `until` has the focus.
Walk walkUntil(QQuickView &view, bool forward, const QString &until, int limit = 500)
{
    Walk walk;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(&view, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        spin(10ms);
        QQuickItem *now = view.activeFocusItem();
        walk.names.append(nameOf(now));
        if (now != nullptr && !inSight(now))
            walk.outOfSight.append(nameOf(now));
        if (walk.names.last() == until)
            break;
    }
    return walk;
}

QStringList reversed(QStringList names)
{
    std::reverse(names.begin(), names.end());
    return names;
}

// The titles of the queue's rows, in the order the list shows them.
QStringList queueTitles(Session &session)
{
    QQuickItem *list = session.shell->visibleItem(QStringLiteral("queueList"));
    auto *rows = list != nullptr ? list->property("model").value<QAbstractItemModel *>() : nullptr;
    QStringList titles;
    const int role = rows != nullptr ? rows->roleNames().key("title") : -1;
    for (int row = 0; rows != nullptr && row < rows->rowCount(); ++row)
        titles.append(rows->index(row, 0).data(role).toString());
    return titles;
}

} // namespace

// Lists with more rows than they show make and reuse rows as they scroll; Tab and Shift+Tab still go through
// every row in reading order, each scrolled into sight, from the control before the list to the one after it.
TEST(Keyboard, TabAndShiftTabGoThroughEveryRowOfALongList)
{
    QAccessible::setActive(true);
    QStringList peerNames;
    for (const DiscoveredDevice &peer : manyPeers(60))
        peerNames.append(peer.alias);
    const auto isPeer = [](const QString &name) { return name.startsWith(QLatin1String("Equipo ")); };

    struct List
    {
        const char *name;
        std::function<void(Session &)> reach;
        std::function<QString()> before; // the stop before the first row
        std::function<QString()> after;  // the stop after the last row
        std::function<QStringList(Session &)> rows;
        std::function<bool(const QString &)> isRow;
    };
    const List lists[] = {
        {"home", at(routePaths::home), [] { return tables().home.refresh; }, [] { return tables().send.title; },
         [&](Session &) { return peerNames; }, isPeer},
        {"device_picker",
         [](Session &session) {
             goTo(session, routePaths::send);
             pressOn(session, destinationTile());
             ASSERT_TRUE(popupShown(session));
         },
         // Nothing is chosen yet: the confirm button is off, so the round goes back to the local room.
         [] { return tables().send.local_room_title; }, [] { return tables().send.local_room_title; },
         [&](Session &) { return peerNames; }, isPeer},
        {"queue",
         [](Session &session) {
             const QDateTime now = QDateTime::currentDateTime();
             for (int i = 1; i <= 200; ++i) {
                 TransferHistoryEntry entry;
                 const QString folder = QStringLiteral("lote %1").arg(i, 3, 10, QLatin1Char('0'));
                 entry.sessionId = QStringLiteral("h%1").arg(i);
                 entry.senderAlias = QStringLiteral("Pixel de Ana");
                 entry.fileNames = {folder + QStringLiteral("/a.pdf"), folder + QStringLiteral("/b.pdf")};
                 entry.totalBytes = 2000;
                 entry.outcome = TransferOutcome::completed;
                 entry.finishedAt = Timestamp::fromDateTime(now.addSecs(-i));
                 session.queue.history.append(entry);
             }
             goTo(session, routePaths::queue);
             ASSERT_TRUE(waitUntil([&] { return queueTitles(session).size() == 200; }));
         },
         [] { return tables().queue.tooltip_sort_recent; }, [] { return tables().common.navbar_home; }, queueTitles,
         [](const QString &name) { return name.startsWith(QLatin1String("lote ")); }},
    };
    for (const List &list : lists) {
        SCOPED_TRACE(list.name);
        Session session(ShellHarness::Start::complete, manyPeers(60));
        list.reach(session);
        if (::testing::Test::HasFatalFailure())
            return;
        QQuickView &view = session.view();
        const QStringList rows = list.rows(session);
        ASSERT_TRUE(tabTo(view, list.before()));
        const Walk there = walkUntil(view, true, list.after());
        const Walk back = walkUntil(view, false, list.before());
        for (const auto &[walk, expected, way] :
             {std::tuple{there, rows, "Tab"}, std::tuple{back, reversed(rows), "Shift+Tab"}}) {
            EXPECT_EQ(walk.names.last(), way == std::string_view("Tab") ? list.after() : list.before()) << way;
            QStringList metRows = walk.names;
            metRows.removeIf([&](const QString &name) { return !list.isRow(name); });
            EXPECT_EQ(metRows, expected) << way << ": " << walk.names.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(walk.outOfSight, QStringList()) << way;
        }
    }
}
