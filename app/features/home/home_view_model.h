#pragma once

#include "core/engine/peer_directory.h"
#include "core/routing/page_view_model.h"
#include "core/services/discovery/service/discovery_state.h"
#include "features/background/background_banner_model.h"
#include "features/home/home_peer_list.h"
#include "platform/async/subscription.h"
#include "platform/providers/async_value.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

// The home screen: the peers discovery shows, the state of the search, the rescan with its short hold, the
// diagnostics of one peer and the manual add of a peer by its address. Every value comes from the peer directory
// and the discovery providers; the view model holds only what it last read from them.
class HomeViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(tembrel::HomePeerList *peers READ peers CONSTANT)
    Q_PROPERTY(tembrel::BackgroundBannerModel *banner READ banner CONSTANT)
    Q_PROPERTY(int peerCount READ peerCount NOTIFY peersChanged)
    Q_PROPERTY(QString alias READ alias NOTIFY aliasChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    Q_PROPERTY(QString heroSubtitle READ heroSubtitle NOTIFY textsChanged)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY textsChanged)
    Q_PROPERTY(bool rescanBusy READ rescanBusy NOTIFY rescanBusyChanged)

public:
    static constexpr std::chrono::milliseconds kRescanHold{350};

    struct Options
    {
        std::chrono::milliseconds rescanHold = kRescanHold;
    };

    HomeViewModel(PageContext context, Options options, QObject *parent = nullptr);
    explicit HomeViewModel(PageContext context, QObject *parent = nullptr)
        : HomeViewModel(std::move(context), Options{}, parent)
    {
    }
    ~HomeViewModel() override;

    HomePeerList *peers() const { return m_peers; }
    BackgroundBannerModel *banner() const { return m_banner; }
    int peerCount() const { return static_cast<int>(m_shown.size()); }
    QString alias() const { return m_alias; }
    QString statusText() const;
    QString heroSubtitle() const;
    QString badgeLabel() const;
    bool rescanBusy() const { return m_rescanBusy; }

    // One rescan, unless one started within the hold.
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void openPeer(const QString &key);
    Q_INVOKABLE void openSend();
    Q_INVOKABLE void openSettings();
    // {name, rows: [{label, value}]} of the peer with this key as it stands now; empty for an unknown key. A
    // plain variant, as QML tooling cannot know the map's members from its type.
    Q_INVOKABLE QVariant diagnostics(const QString &key) const;
    Q_INVOKABLE void showAddPeerDialog();

    // The add-peer flow: ask for the address, probe it, register the peer, tell the outcome.
    QCoro::Task<> addPeer();

Q_SIGNALS:
    void peersChanged();
    void aliasChanged();
    void textsChanged();
    void rescanBusyChanged();

private:
    static QCoro::Task<> runAddPeer(QPointer<HomeViewModel> self);
    void show(const QList<ShownPeer> &peers);
    void setRescanBusy(bool busy);

    HomePeerList *m_peers;
    BackgroundBannerModel *m_banner;
    std::shared_ptr<PeerDirectory> m_directory;
    QList<ShownPeer> m_shown;
    std::optional<DiscoveryState> m_latest;
    AsyncValue<DiscoveryState> m_stateValue = AsyncValue<DiscoveryState>::loading();
    QString m_alias;
    std::vector<Subscription> m_subscriptions;
    QTimer m_rescanHold;
    bool m_rescanBusy = false;
};

} // namespace tembrel
