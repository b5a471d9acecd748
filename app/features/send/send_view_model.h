#pragma once

#include "core/routing/page_view_model.h"
#include "core/services/native_channels/native_picker.h"
#include "core/widgets/keyed_list_model.h"
#include "features/send/device_picker_model.h"
#include "features/send/send_destinations.h"
#include "features/send/send_feedback.h"
#include "features/send/send_selection.h"
#include "features/send/send_text_file.h"
#include "platform/async/subscription.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tembrel {

class NativeDropReceiver;
class PinBroker;
struct DroppedItems;

// The send screen, opened for one device when the location names a target ("/send?target=<device key>"): the
// selection with its summary, the pickers, text and paste, the drop zone's state, the destinations and the send
// button. Every intake re-checks after each wait that the screen is still there; a send goes on without it.
class SendViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(QString target READ target CONSTANT)
    Q_PROPERTY(bool hasTarget READ hasTarget CONSTANT)
    Q_PROPERTY(tembrel::KeyedListModel *items READ items CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY selectionChanged)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY selectionChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY dropStateChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY dropStateChanged)
    Q_PROPERTY(QString barCaps READ barCaps NOTIFY destinationsChanged)
    Q_PROPERTY(QString barMainLine READ barMainLine NOTIFY destinationsChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY destinationsChanged)
    Q_PROPERTY(bool barOpensPicker READ barOpensPicker NOTIFY destinationsChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY destinationsChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY destinationsChanged)
    Q_PROPERTY(bool singlePeer READ singlePeer NOTIFY destinationsChanged)
    // A plain variant, as QML tooling cannot know the map's members from its type.
    Q_PROPERTY(QVariant peerAvatar READ peerAvatar NOTIFY destinationsChanged)

public:
    enum Role { Name = KeyedListModel::kFirstValueRole, Subtitle, Kind };

    // The widths at which the selector cards go to three and five columns.
    static constexpr qreal kThreeColumnsWidth = 330;
    static constexpr qreal kFiveColumnsWidth = 900;

    explicit SendViewModel(PageContext context, QObject *parent = nullptr);
    ~SendViewModel() override;

    QString target() const { return _target.value_or(QString()); }
    bool hasTarget() const { return _target.has_value(); }
    KeyedListModel *items() { return &_items; }
    QString summary() const { return _selection.summary(); }
    bool hasItems() const { return !_selection.isEmpty(); }
    const SendSelection &selection() const { return _selection; }
    bool dragging() const { return _dragging; }
    bool processing() const { return _processing; }
    QString barCaps() const { return bar().caps; }
    QString barMainLine() const { return bar().mainLine; }
    QString sendLabel() const { return bar().buttonLabel; }
    bool barOpensPicker() const { return bar().chevron; }
    bool canSend() const { return bar().canSend; }
    bool sending() const { return _sending; }
    bool singlePeer() const { return bar().singlePeer; }
    QVariantMap peerAvatar() const;
    const QList<DiscoveredDevice> &targets() const { return _targets; }
    // The device picker of the sheet opened last, while it exists.
    DevicePickerModel *devicePicker() const { return _devicePicker; }
    bool localRoom() const { return _localRoom; }

    // Columns of the selector cards for the width inside the list's padding.
    Q_INVOKABLE static int cardColumns(qreal width);

    // The page is shown: channels are looked up on its engine, notices appear over its window.
    Q_INVOKABLE void attachPage(QQuickItem *page);
    // Right after the first frame: the share waiting for this screen, taken once.
    Q_INVOKABLE void takePendingShare();

    Q_INVOKABLE void pickFiles();
    Q_INVOKABLE void pickFolder();
    Q_INVOKABLE void pickPhotos();
    Q_INVOKABLE void pastePressed();
    // The text sheet closed with this text, as typed.
    Q_INVOKABLE void addText(const QString &text);
    // The text sheet's add button: whether the text may close the sheet (not only white space).
    Q_INVOKABLE static bool acceptsText(const QString &text);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void toggleTheme();

    // The destination tile: the device picker, or a notice when no peer is visible. Null when nothing opens.
    Q_INVOKABLE tembrel::DevicePickerModel *chooseDestination();
    Q_INVOKABLE void send();

    // What the drop zone and the pickers hand over; public for the screen's tests.
    QCoro::Task<> ingestPaths(QStringList paths);
    QCoro::Task<> ingestPlatformFiles(QList<PickedFile> files);
    QCoro::Task<> ingestText(QString text, SendTextKind kind);
    void onDragEntered();
    void onDragLeft();
    void onDropped(const DroppedItems &items);
    void useChannels(QObject *engine);

Q_SIGNALS:
    void selectionChanged();
    void dropStateChanged();
    void destinationsChanged();

private:
    DestinationBarState bar() const;
    void notice(const QString &message, bool success = false, bool error = false, const QString &detail = {});
    void appendEntries(QList<SelectionEntry> entries, int count);
    void showSelection();
    void syncRouteDestination(const QList<DiscoveredDevice> &visible);
    void setDropState(bool dragging, bool processing);
    void applyPick(const QList<DiscoveredDevice> &devices, bool localRoom);
    QCoro::Task<> takeDrop(QStringList paths);
    QCoro::Task<> pick(PickKind kind);

    std::optional<QString> _target;
    std::shared_ptr<SendFeedback> _feedback;
    std::shared_ptr<PinBroker> _pins;
    SendSelection _selection;
    KeyedListModel _items{{"name", "subtitle", "kind"}};
    bool _dragging = false;
    bool _processing = false;
    QList<DiscoveredDevice> _targets;
    bool _localRoom = false;
    bool _sending = false;
    bool _shareConsumed = false;
    bool _channelsLooked = false;
    NativePicker _picker{nullptr};
    NativeDropReceiver *_drops = nullptr;
    QPointer<DevicePickerModel> _devicePicker;
    std::shared_ptr<PeerDirectory> _directory;
    Subscription _discovery;
};

} // namespace tembrel
