#pragma once

#include "core/engine/peer_directory.h"
#include "core/widgets/keyed_list_model.h"
#include "features/send/send_destinations.h"
#include "platform/async/subscription.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

class ProviderContainer;

// The device picker sheet: the visible peers with their check boxes, the local room when two or more are
// visible, and the confirm button. Follows discovery while it is open.
class DevicePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send screen")
    Q_PROPERTY(tembrel::KeyedListModel *peers READ peers CONSTANT)
    Q_PROPERTY(bool hasPeers READ hasPeers NOTIFY changed)
    Q_PROPERTY(bool showLocalRoom READ showLocalRoom NOTIFY changed)
    Q_PROPERTY(bool localRoom READ localRoom NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)

public:
    static constexpr RoleNames kPeerRoles{"name", "subtitle", "checked"};

    DevicePickerModel(ProviderContainer &container, QSet<QString> initial, QObject *parent = nullptr);

    KeyedListModel *peers() { return &m_peers; }
    bool hasPeers() const { return !m_directory->state().isEmpty(); }
    bool showLocalRoom() const { return m_directory->state().size() >= 2; }
    bool localRoom() const { return m_choice.localRoom(); }
    bool canConfirm() const { return m_choice.canConfirm(); }
    QString confirmLabel() const { return m_choice.confirmLabel(); }

    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void selectLocalRoom();
    // Ends the sheet with the chosen peers visible now.
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    void confirmed(const QList<tembrel::DiscoveredDevice> &devices, bool localRoom);
    // The sheet closes.
    void finished();

private:
    void show();

    std::shared_ptr<PeerDirectory> m_directory;
    DevicePickerSelection m_choice;
    KeyedListModel m_peers{kPeerRoles.list()};
    Subscription m_discovery;
};

} // namespace tembrel
