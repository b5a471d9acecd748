#pragma once

#include "core/services/native_channels/native_picker.h"
#include "core/widgets/keyed_list_model.h"
#include "features/send/send_selection.h"
#include "features/send/send_text_file.h"

#include <QCoroTask>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tembrel {

class NativeDropReceiver;
class ProviderContainer;
struct DroppedItems;

// The send screen's selection as the list it shows, with everything that adds to it: the pickers, typed and
// pasted text, the drop zone (and its dragging and processing state) and the share waiting for the screen. Every
// intake re-checks after each wait that the list is still there; what it has to say goes to `tell`, the screen's
// neutral notice.
class SendSelectionModel : public tembrel::KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send screen")
    Q_PROPERTY(QString summary READ summary NOTIFY selectionChanged)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY selectionChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY dropStateChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY dropStateChanged)

public:
    static constexpr RoleNames kRoles{"name", "subtitle", "kind"};

    using Tell = std::function<void(const QString &message)>;

    SendSelectionModel(ProviderContainer &container, Tell tell, QObject *parent = nullptr);

    QString summary() const { return m_selection.summary(); }
    bool hasItems() const { return !m_selection.isEmpty(); }
    bool dragging() const { return m_dragging; }
    bool processing() const { return m_processing; }
    const SendSelection &selection() const { return m_selection; }

    // The drop and picker channels of the page's engine, looked up once.
    void useChannels(QObject *engine);
    // The share waiting for this screen, taken once.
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
    // Empties the list after a send of all of it.
    void clear();

    // What the drop zone and the pickers hand over; public for the screen's tests.
    QCoro::Task<> ingestPaths(QStringList paths);
    QCoro::Task<> ingestPlatformFiles(QList<PickedFile> files);
    QCoro::Task<> ingestText(QString text, SendTextKind kind);
    void onDragEntered();
    void onDragLeft();
    void onDropped(const DroppedItems &items);

Q_SIGNALS:
    void selectionChanged();
    void dropStateChanged();

private:
    void appendEntries(QList<SelectionEntry> entries, int count);
    void showSelection();
    void setDropState(bool dragging, bool processing);
    QCoro::Task<> takeDrop(QStringList paths);
    QCoro::Task<> pick(PickKind kind);

    ProviderContainer &m_container;
    Tell m_tell;
    SendSelection m_selection;
    bool m_dragging = false;
    bool m_processing = false;
    bool m_shareConsumed = false;
    bool m_channelsLooked = false;
    NativePicker m_picker{nullptr};
    NativeDropReceiver *m_drops = nullptr;
};

} // namespace tembrel
