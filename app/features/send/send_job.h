#pragma once

#include "core/services/transfer/files/temp_paths_in_use.h"
#include "core/widgets/notice_board.h"
#include "features/send/pin_broker.h"
#include "features/send/send_backend.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tembrel {

// One press of the send button: the selection as a send list, the peers in the order chosen, and what the screen
// wants to hear while it is still there (through `screen`, so a screen that is gone is never called).
struct SendOrder
{
    QList<SendFile> files;
    // The screen's own files among `files`, held until the send ends so that the cache sweep leaves them alone.
    QList<std::shared_ptr<const TempPathLease>> leases;
    QList<DiscoveredDevice> targets;
    std::shared_ptr<PinBroker> pins;
    // The screen that sent (its pills keep clear of its bar while it is shown).
    QPointer<QObject> screen;
    std::function<void()> onStarted;   // the peers' sends have started
    std::function<void()> onSucceeded; // every peer has received everything
    std::function<void()> onFinished;  // after success or failure
};

// The sends started from send screens, owned by the provider container so that they run to their end when the
// screen is gone: an optional archive of the selection, at most two peers at a time in target order, one error
// notice for all failed peers, and the archive's folder deleted after the last peer. Their PIN prompts and notices
// go to the notice board, which the root of the window draws. What a send reads from the
// temporary folder is leased until it ends. Event-loop thread only.
class SendJobs : public QObject
{
    Q_OBJECT

public:
    // At most this many peers are sent to at a time.
    static constexpr int kPeersAtATime = 2;

    SendJobs(std::shared_ptr<SendBackend> backend, std::shared_ptr<NoticeBoard> notices,
             QString tempFolder = QDir::tempPath(), QObject *parent = nullptr);

    // The PIN answers of one send screen, asked on the board.
    std::shared_ptr<PinBroker> pinBroker() const { return std::make_shared<PinBroker>(m_notices); }
    void start(SendOrder order);
    int running() const { return m_running; }

    struct PeerFailure
    {
        QString peerName;
        QString errorText; // the error's text form, "Bad state: …" for a state error
    };
    // The notice for the peers that failed, in the order they failed: the first peer's line without the
    // "Bad state: " of its error, and the raw lines of all of them as the detail.
    static Notice failureNotice(const QList<PeerFailure> &failures);

Q_SIGNALS:
    void runningChanged();

private:
    struct Job;
    static QCoro::Task<> run(QPointer<SendJobs> self, std::shared_ptr<Job> job);
    static QCoro::Task<> servePeers(std::shared_ptr<Job> job);

    std::shared_ptr<SendBackend> m_backend;
    std::shared_ptr<NoticeBoard> m_notices;
    QString m_tempFolder;
    int m_running = 0;
};

} // namespace tembrel
