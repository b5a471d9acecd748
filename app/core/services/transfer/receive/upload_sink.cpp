#include "core/services/transfer/receive/upload_sink.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "platform/async/completer.h"
#include "platform/http/http_body_reader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace tembrel {
namespace {

// The lanes' own threads, so a long upload never holds a thread that other background work waits for.
QThreadPool &lanePool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

struct UploadSink::Shared
{
    // One worker's share of the work: its pieces in order, the bytes in them, and whether a job drains them now.
    struct Lane
    {
        std::deque<QByteArray> pieces;
        qint64 pending = 0; // bytes queued or in hand
        bool running = false;

        void drop()
        {
            for (const QByteArray &piece : pieces)
                pending -= piece.size();
            pieces.clear();
        }
    };

    enum class Work { Write, Hash };

    Shared(OwnedFd fd, QString path, std::optional<StreamingSha256> hasher,
           std::shared_ptr<std::atomic<qint64>> budgetHeld)
        : fd(std::move(fd)), path(std::move(path)), hasher(std::move(hasher)), budgetHeld(std::move(budgetHeld))
    {
    }

    // Written only by the write lane and fed only by the hash lane while they run; the event loop uses them only
    // once both stand still (the lock hands them over). The file closes with the last of the loop and the lanes to
    // let go, on whichever thread that is.
    OwnedFd fd;
    const QString path;
    std::optional<StreamingSha256> hasher;

    // What the sinks of the budget hold together; this sink's part of it follows inFlight().
    const std::shared_ptr<std::atomic<qint64>> budgetHeld;

    std::mutex mutex;
    // Guarded by the mutex.
    Lane writes;
    Lane hashes;
    bool stopped = false;
    std::exception_ptr failure;
    bool loopWaiting = false;
    bool wakePosted = false;

    // Event loop only.
    std::shared_ptr<Completer<>> waiter;

    qint64 inFlight() const { return std::max(writes.pending, hashes.pending); }
    bool idle() const { return !writes.running && !hashes.running; }

    // With the mutex held, after the lanes' pending bytes changed from what made `before` in flight.
    void settle(qint64 before)
    {
        if (const qint64 change = inFlight() - before)
            budgetHeld->fetch_add(change);
    }

    // With the mutex held: wakes the event loop once when it waits for the lanes.
    void notifyLoop(const std::shared_ptr<Shared> &self)
    {
        if (!loopWaiting || wakePosted)
            return;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        wakePosted = true;
        QMetaObject::invokeMethod(
            app,
            [weak = std::weak_ptr<Shared>(self)] {
                if (const std::shared_ptr<Shared> shared = weak.lock())
                    shared->wakeLoop();
            },
            Qt::QueuedConnection);
    }

    void wakeLoop()
    {
        {
            const std::lock_guard lock(mutex);
            loopWaiting = false;
            wakePosted = false;
        }
        if (const std::shared_ptr<Completer<>> waiting = std::exchange(waiter, nullptr))
            waiting->complete();
    }

    // One lane's job on a worker: handles its pieces in order until none is left, the sink stopped, or a lane
    // failed.
    static void run(const std::shared_ptr<Shared> &shared, Work work)
    {
        Lane &lane = work == Work::Write ? shared->writes : shared->hashes;
        for (;;) {
            QByteArray piece;
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->stopped || shared->failure || lane.pieces.empty()) {
                    const qint64 before = shared->inFlight();
                    lane.drop();
                    shared->settle(before);
                    lane.running = false;
                    shared->notifyLoop(shared);
                    return;
                }
                piece = std::move(lane.pieces.front());
                lane.pieces.pop_front();
            }
            std::exception_ptr failed;
            try {
                if (work == Work::Write)
                    exclusive_files::writeAll(shared->fd.get(), piece, shared->path);
                else
                    shared->hasher->add(piece);
            } catch (...) {
                failed = std::current_exception();
            }
            const std::lock_guard lock(shared->mutex);
            const qint64 before = shared->inFlight();
            lane.pending -= piece.size();
            shared->settle(before);
            if (failed && !shared->failure)
                shared->failure = failed;
            shared->notifyLoop(shared);
        }
    }

    // Stops both lanes after the piece they are on; with the mutex held.
    void stop()
    {
        const qint64 before = inFlight();
        stopped = true;
        writes.drop();
        hashes.drop();
        settle(before);
    }
};

UploadSink::UploadSink(OwnedFd file, QString path, FreeSpaceQuery freeSpace, std::optional<StreamingSha256> hasher,
                       UploadBufferBudget &budget)
    : m_shared(std::make_shared<Shared>(std::move(file), std::move(path), std::move(hasher), budget.heldCount())),
      m_budget(budget), m_freeSpace(std::move(freeSpace))
{
    m_budget.join();
}

UploadSink::UploadSink(HoldWhole, UploadBufferBudget &budget)
    : m_shared(std::make_shared<Shared>(OwnedFd(), QString(), std::nullopt, budget.heldCount())), m_budget(budget),
      m_inlineLeft(kWholeBytes), m_holding(true)
{
    m_budget.join();
}

UploadSink::~UploadSink()
{
    m_budget.leave();
    const std::lock_guard lock(m_shared->mutex);
    m_shared->stop();
}

QCoro::Task<qint64> UploadSink::receive(HttpBodyReader body, BeforePiece beforePiece)
{
    qint64 taken = 0;
    std::exception_ptr failure;
    try {
        for (;;) {
            QCoro::Task<BodyChunk> reading = body.readChunk();
            BodyChunk chunk = co_await std::move(reading);
            if (chunk.isFailed())
                throw std::runtime_error((QStringLiteral("request body failed: ") + chunk.error).toStdString());
            if (chunk.isEnd())
                break;
            const qint64 size = chunk.data.size();
            QCoro::Task<> checking = beforePiece(size);
            co_await std::move(checking);
            if (size <= m_inlineLeft) {
                m_inlineLeft -= size;
                takeInline(chunk.data);
            } else if (m_holding) {
                throw std::runtime_error(
                    QStringLiteral("request body longer than the %1 bytes held whole").arg(kWholeBytes).toStdString());
            } else {
                m_inlineLeft = 0;
                QCoro::Task<> handing = hand(std::move(chunk.data));
                co_await std::move(handing);
            }
            taken += size;
            m_sinceSpaceCheck += size;
            if (m_sinceSpaceCheck >= kFreeSpaceCheckBytes && m_freeSpace) {
                m_sinceSpaceCheck = 0;
                // A body longer than announced, or one resumed later, must still stop short of filling the disk.
                const std::optional<qint64> free = m_freeSpace(m_shared->path);
                if (free && *free < kFreeSpaceMargin)
                    throw FileSystemError(
                        QStringLiteral("Less than %1 MiB would be left free").arg(kFreeSpaceMargin >> 20),
                        m_shared->path, ENOSPC);
            }
        }
        QCoro::Task<> draining = drain();
        co_await std::move(draining);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> stopping = abandon();
        co_await std::move(stopping);
        std::rethrow_exception(failure);
    }
    co_return taken;
}

QString UploadSink::finalizeHex()
{
    if (!m_shared->hasher)
        throw Sha256Error("SHA-256 asked of an upload that was not hashed");
    return m_shared->hasher->finalizeHex();
}

void UploadSink::takeInline(const QByteArray &piece)
{
    if (m_holding)
        m_held.append(piece);
    else
        exclusive_files::writeAll(m_shared->fd.get(), piece, m_shared->path);
    if (m_shared->hasher)
        m_shared->hasher->add(piece);
}

QCoro::Task<> UploadSink::hand(QByteArray piece)
{
    QCoro::Task<> room = waitForLanes(true);
    co_await std::move(room);
    const std::shared_ptr<Shared> shared = m_shared;
    bool startWrites = false;
    bool startHashes = false;
    {
        const std::lock_guard lock(shared->mutex);
        if (shared->failure)
            std::rethrow_exception(shared->failure);
        const qint64 before = shared->inFlight();
        shared->writes.pieces.push_back(piece);
        shared->writes.pending += piece.size();
        startWrites = !std::exchange(shared->writes.running, true);
        if (shared->hasher) {
            shared->hashes.pieces.push_back(piece);
            shared->hashes.pending += piece.size();
            startHashes = !std::exchange(shared->hashes.running, true);
        }
        shared->settle(before);
    }
    if (startWrites)
        lanePool().start([shared] { Shared::run(shared, Shared::Work::Write); });
    if (startHashes)
        lanePool().start([shared] { Shared::run(shared, Shared::Work::Hash); });
}

QCoro::Task<> UploadSink::drain()
{
    QCoro::Task<> waiting = waitForLanes(false);
    co_await std::move(waiting);
    const std::shared_ptr<Shared> shared = m_shared;
    {
        const std::lock_guard lock(shared->mutex);
        if (shared->failure)
            std::rethrow_exception(shared->failure);
    }
    if (const int error = shared->fd.close())
        throw FileSystemError(QStringLiteral("Cannot close file"), shared->path, error);
}

QCoro::Task<> UploadSink::abandon()
{
    const std::shared_ptr<Shared> shared = m_shared;
    {
        const std::lock_guard lock(shared->mutex);
        shared->stop();
    }
    QCoro::Task<> waiting = waitForLanes(false);
    co_await std::move(waiting);
    shared->fd.close();
}

QCoro::Task<> UploadSink::waitForLanes(bool forRoom)
{
    const std::shared_ptr<Shared> shared = m_shared;
    for (;;) {
        // Read afresh after every wake: the share shrinks and grows as other uploads start and end.
        const qint64 share = m_budget.share();
        {
            const std::lock_guard lock(shared->mutex);
            const qint64 held = shared->inFlight();
            const bool room = held == 0 || (held < share && m_budget.held() < m_budget.total());
            const bool ready = forRoom ? shared->failure || room : shared->idle();
            if (ready)
                break;
            shared->loopWaiting = true;
        }
        // The wake is a queued call on this thread, so it cannot come before the waiter is in place.
        auto waiter = std::make_shared<Completer<>>();
        shared->waiter = waiter;
        QCoro::Task<> waking = waiter->future();
        co_await std::move(waking);
    }
}

} // namespace tembrel
