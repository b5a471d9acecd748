/*
 * Runs send orders in the background and reports how each one ended. start() counts the order and
 * spawns run(), which packs the files if the preferences ask for it, lets several servePeers()
 * workers share the targets, reports the result and then deletes the archive. All of them work on
 * one shared Job, which keeps the backend and notice board alive even if the SendJobs object or
 * the screen goes first. Screen callbacks therefore run only after a check that the screen still
 * exists.
 */
#include "features/send/send_job.h"

#include "core/i18n/locale_settings.h"
#include "core/routing/page_view_model.h"
#include "core/services/transfer/files/tree_removal.h"
#include "core/services/transfer/send/selection_archive.h"
#include "core/utils/on_worker.h"
#include "i18n/translations.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QCoroFuture>

#include <optional>
#include <utility>
#include <vector>

namespace tembrel {
namespace {

const QString kStatePrefix = QStringLiteral("Bad state: ");

QString withoutStatePrefix(const QString &text)
{
    return text.startsWith(kStatePrefix) ? text.mid(kStatePrefix.size()) : text;
}

} // namespace

struct SendJobs::Job
{
    SendOrder order;
    std::shared_ptr<SendBackend> backend;
    std::shared_ptr<NoticeBoard> notices;
    QString tempFolder;
    // The list as sent, after the optional archive.
    QList<SendFile> list;
    // The archive's folder while it exists; empty for an uncompressed send.
    TempPathLease archiveFolder;
    bool compressed = false;
    int limit = 1;
    // Index of the next target to claim, shared by the workers.
    qsizetype next = 0;
    QList<PeerFailure> failures;

    bool screenThere() const { return !order.screen.isNull(); }
};

SendJobs::SendJobs(std::shared_ptr<SendBackend> backend, std::shared_ptr<NoticeBoard> notices, QString tempFolder,
                   QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_notices(std::move(notices)), m_tempFolder(std::move(tempFolder))
{
}

void SendJobs::start(SendOrder order)
{
    auto job = std::make_shared<Job>();
    job->order = std::move(order);
    job->backend = m_backend;
    job->notices = m_notices;
    job->tempFolder = m_tempFolder;
    // Counted before the spawn, because a QCoro task runs at once up to its first suspension;
    // run() takes it back at its end.
    ++m_running;
    Q_EMIT runningChanged();
    spawn(QStringLiteral("send"), run(QPointer<SendJobs>(this), job));
}

Notice SendJobs::failureNotice(const QList<PeerFailure> &failures)
{
    QStringList raw;
    for (const PeerFailure &failure : failures)
        raw.append(failure.peerName + QStringLiteral(": ") + failure.errorText);
    QString message;
    if (!failures.isEmpty()) {
        const PeerFailure &first = failures.front();
        // Only the first line of the first failure is shown: peer "A" with "Bad state: refused"
        // and a second line becomes "A: refused".
        message = (first.peerName + QStringLiteral(": ") + withoutStatePrefix(first.errorText))
                      .section(QLatin1Char('\n'), 0, 0)
                      .trimmed();
    }
    // An empty failure list ends up here and gets the general text.
    if (message.isEmpty())
        message = t().send.send_error(QString());
    // The detail keeps every failure in full, inner prefixes included, behind one prefix of its
    // own.
    return Notice{message, Notice::Kind::error, kStatePrefix + raw.join(QLatin1Char('\n')), 0};
}

QCoro::Task<> SendJobs::servePeers(std::shared_ptr<Job> job)
{
    const qsizetype count = job->order.targets.size();
    while (job->next < count) {
        // Claimed with no suspension between the test and the increment, so no two workers get the
        // same target. With three workers and five peers, whichever finishes first takes index 3.
        const DiscoveredDevice target = job->order.targets[job->next++];
        try {
            const DiscoveredDevice latest = job->backend->resolveLatest(target);
            // Every peer starts without a PIN: one typed for another peer answers this one only once it asks.
            co_await job->backend->sendFiles(job->list, latest, job->compressed, job->limit, std::nullopt,
                                             job->order.pins->promptFor(latest));
        } catch (...) {
            // A failure ends only this peer's send and the worker moves on. Entries are in the
            // order of failing, not of the targets.
            job->failures.append({target.displayName(), errorText(std::current_exception())});
        }
    }
}

QCoro::Task<> SendJobs::run(QPointer<SendJobs> self, std::shared_ptr<Job> job)
{
    const TransferPreferences preferences = job->backend->preferences();
    job->list = job->order.files;
    if (preferences.compressOnSend) {
        try {
            if (std::optional<PackedSelection> packed = co_await compressSelection(job->order.files, job->tempFolder)) {
                // Reached only after packing succeeded, so a failed or declined archive leaves the
                // original files in the list.
                job->list = {packed->archive};
                job->archiveFolder = std::move(packed->folder);
                job->compressed = true;
            }
        } catch (...) {
            // Sent uncompressed; the sweep removes what the archive left.
            logLine(QStringLiteral("send"),
                    QStringLiteral("compression failed, sending uncompressed: ") + errorText(std::current_exception()));
        }
    }
    // An archive is a single file, so there is nothing to send in parallel; otherwise a preference
    // of 4 gives 4.
    job->limit = job->compressed ? 1 : preferences.concurrentLimit;
    if (job->screenThere() && job->order.onStarted)
        job->order.onStarted();

    // No more workers than targets; without targets none starts and the order counts as succeeded.
    const qsizetype workers = std::min<qsizetype>(kPeersAtATime, job->order.targets.size());
    std::vector<QCoro::Task<>> running;
    // Each task starts as it is created, so the workers overlap; the loop below only waits for
    // them in turn and does not run them one by one.
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(servePeers(job));
    for (QCoro::Task<> &worker : running)
        co_await std::move(worker);

    if (job->failures.isEmpty()) {
        if (job->screenThere() && job->order.onSucceeded)
            job->order.onSucceeded();
    } else {
        Notice notice = failureNotice(job->failures);
        // The cast gives null when the screen is gone or is no page view model; the notice is then
        // shown with its default inset.
        if (const auto *screen = qobject_cast<const PageViewModel *>(job->order.screen.data()))
            notice.topInset = screen->pillTopInset();
        job->notices->show(notice);
    }
    // Called before the clean-up, so the screen does not wait for the disk.
    if (job->screenThere() && job->order.onFinished)
        job->order.onFinished();
    // The archive may go only now that no worker reads it any more. A failed removal is logged and
    // does not change the result of the send.
    if (const QString zipFolder = job->archiveFolder.path(); !zipFolder.isEmpty()) {
        auto removal = startOnWorker([zipFolder] {
            removeTree(zipFolder);
            return true;
        });
        WorkerOutcome<bool> removed = co_await removal;
        if (removed.error)
            logLine(QStringLiteral("send"),
                    QStringLiteral("could not delete ") + zipFolder + QStringLiteral(": ") + errorText(removed.error));
    }
    // The SendJobs object may have been destroyed during the waits above. The count falls after
    // the clean-up, so an order counts as running until its archive has been dealt with.
    if (self) {
        --self->m_running;
        Q_EMIT self->runningChanged();
    }
}

} // namespace tembrel
