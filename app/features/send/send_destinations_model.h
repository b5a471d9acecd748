#pragma once

#include "core/engine/peer_directory.h"
#include "core/services/discovery/records/discovered_device.h"
#include "features/send/device_picker_model.h"
#include "features/send/send_destinations.h"
#include "platform/async/subscription.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

class ProviderContainer;

// Where the send screen sends: the peer the route names (which locks the choice once it is visible), or the peers
// chosen in the device picker, with or without the local room; and what the destination bar shows of them and of a
// send under way.
class SendDestinationsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send screen")
    Q_PROPERTY(QString barCaps READ barCaps NOTIFY changed)
    Q_PROPERTY(QString barMainLine READ barMainLine NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(bool barOpensPicker READ barOpensPicker NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool singlePeer READ singlePeer NOTIFY changed)
    // A plain variant, as QML tooling cannot know the map's members from its type.
    Q_PROPERTY(QVariant peerAvatar READ peerAvatar NOTIFY changed)

public:
    using Tell = std::function<void(const QString &message)>;

    // `target`: the route's peer key, if any. `tell`: the screen's neutral notice.
    SendDestinationsModel(ProviderContainer &container, std::optional<QString> target, Tell tell,
                          QObject *parent = nullptr);

    QString barCaps() const { return bar().caps; }
    QString barMainLine() const { return bar().mainLine; }
    QString sendLabel() const { return bar().buttonLabel; }
    bool barOpensPicker() const { return bar().chevron; }
    bool canSend() const { return bar().canSend; }
    bool sending() const { return m_sending; }
    bool singlePeer() const { return bar().singlePeer; }
    QVariantMap peerAvatar() const;
    const QList<DiscoveredDevice> &targets() const { return m_targets; }
    bool localRoom() const { return m_localRoom; }
    // The device picker of the sheet opened last, while it exists.
    DevicePickerModel *devicePicker() const { return m_devicePicker; }

    // The destination tile: the device picker, or a notice when no peer is visible. Null when nothing opens.
    Q_INVOKABLE tembrel::DevicePickerModel *choose();
    void setSending(bool sending);
    // After a send that reached every peer: the choice goes, unless the route named the peer.
    void clearAfterSend();

Q_SIGNALS:
    void changed();

private:
    DestinationBarState bar() const;
    void syncRouteDestination(const QList<DiscoveredDevice> &visible);
    void applyPick(const QList<DiscoveredDevice> &devices, bool localRoom);

    ProviderContainer &m_container;
    std::optional<QString> m_target;
    Tell m_tell;
    QList<DiscoveredDevice> m_targets;
    bool m_localRoom = false;
    bool m_sending = false;
    QPointer<DevicePickerModel> m_devicePicker;
    std::shared_ptr<PeerDirectory> m_directory;
    Subscription m_discovery;
};

} // namespace tembrel
