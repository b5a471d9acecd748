#pragma once

#include "core/routing/page_view_model.h"
#include "core/routing/screen_navigation.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "core/widgets/keyed_list_model.h"
#include "platform/async/subscription.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tembrel {

class TrustedDevicesNotifier;

// The consent screen: the first pending request as a card, accept (optionally trusting its sender) and reject,
// then the next request; once the list is empty after a pass of answers it leaves the route, after the frame,
// and goes to the queue when any request of the pass was accepted. The remember box belongs to the request
// shown: it starts unticked for each request. Event-loop thread only.
class ReceiveViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(bool hasRequest READ hasRequest NOTIFY requestChanged)
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY requestChanged)
    Q_PROPERTY(QString senderName READ senderName NOTIFY requestChanged)
    Q_PROPERTY(QString deviceModel READ deviceModel NOTIFY requestChanged)
    // A DeviceType.
    Q_PROPERTY(int deviceType READ deviceType NOTIFY requestChanged)
    Q_PROPERTY(bool trusted READ trusted NOTIFY requestChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY requestChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY requestChanged)
    Q_PROPERTY(QString overflowText READ overflowText NOTIFY requestChanged)
    Q_PROPERTY(QAbstractItemModel *files READ files CONSTANT)
    Q_PROPERTY(bool rememberDevice READ rememberDevice WRITE setRememberDevice NOTIFY rememberDeviceChanged)

public:
    static constexpr int kListedFiles = 5;
    static constexpr RoleNames kFileRoles{"name", "subtitle", "kind"};

    ReceiveViewModel(PageContext context, std::shared_ptr<ScreenNavigation> navigation, QObject *parent = nullptr);
    ~ReceiveViewModel() override;

    bool hasRequest() const { return m_shown.has_value(); }
    QString sessionId() const { return m_shown ? m_shown->sessionId : QString(); }
    QString senderName() const { return m_senderName; }
    QString deviceModel() const;
    int deviceType() const;
    bool trusted() const { return m_trusted; }
    QString headline() const { return m_headline; }
    QString summary() const { return m_summary; }
    QString overflowText() const { return m_overflow; }
    QAbstractItemModel *files() { return &m_files; }
    const KeyedListModel &fileList() const { return m_files; }
    bool rememberDevice() const { return m_rememberDevice; }
    void setRememberDevice(bool remember);

    // Answer the request of `sessionId`, the one the card showed when it was tapped; a request that has left the
    // list meanwhile is not answered again and its sender is not trusted.
    Q_INVOKABLE void accept(const QString &sessionId);
    Q_INVOKABLE void reject(const QString &sessionId);

Q_SIGNALS:
    void requestChanged();
    void rememberDeviceChanged();

private:
    void show(const QList<ConsentRequest> &pending);
    void showTexts();
    void leaveRoute(bool accepted);
    const ConsentRequest *pendingRequest(const QString &sessionId) const;

    std::shared_ptr<ScreenNavigation> m_navigation;
    std::shared_ptr<ReceiveConsentNotifier> m_consent;
    std::shared_ptr<TrustedDevicesNotifier> m_trustedDevices;
    Subscription m_consentSub;
    Subscription m_trustedSub;

    std::optional<ConsentRequest> m_shown;
    bool m_trusted = false;
    bool m_rememberDevice = false;
    bool m_hadRequest = false;
    bool m_acceptedAny = false;
    QString m_senderName;
    QString m_headline;
    QString m_summary;
    QString m_overflow;
    KeyedListModel m_files;
};

} // namespace tembrel
