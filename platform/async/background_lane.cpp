/*
 * Jobs pass from give() through a mutex-guarded queue to serve() on the lane's own thread, which
 * runs them in order. Handles of finished jobs gather in a second list, and a queued call to
 * resumeFinished() resumes them on the application's thread. One mutex guards both lists and the
 * flags.
 */
#include "platform/async/background_lane.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>

namespace tembrel {
namespace {

// Tells the CPU that this is a wait loop, so it spends less power and leaves the core to its sibling meanwhile.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

BackgroundLane::BackgroundLane() : m_thread(QThread::create([this] { serve(); }))
{
    m_thread->start();
}

BackgroundLane::~BackgroundLane()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeOne();
    }
    m_thread->wait();
}

BackgroundLane &BackgroundLane::files()
{
    static BackgroundLane lane;
    return lane;
}

void BackgroundLane::give(std::function<void()> work, std::coroutine_handle<> waiting)
{
    const QMutexLocker lock(&m_mutex);
    m_jobs.push_back(Job{std::move(work), waiting});
    m_queued.fetch_add(1, std::memory_order_release);
    // The flag changes only under this mutex, so a thread still spinning needs no wake: it checks
    // the queue under the lock before it waits.
    if (m_sleeping)
        m_wake.wakeOne();
}

bool BackgroundLane::takeNext(Job &job)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point awakeUntil = Clock::now() + kStayAwake;
    // The count is only a hint read without the lock; the queue itself decides below.
    while (m_queued.load(std::memory_order_acquire) == 0 && Clock::now() < awakeUntil)
        relax();
    QMutexLocker lock(&m_mutex);
    // The queue is tested before the stop flag, so jobs already queued still run during shutdown.
    while (m_jobs.empty()) {
        if (m_stopping)
            return false;
        m_sleeping = true;
        m_wake.wait(&m_mutex);
        m_sleeping = false;
    }
    job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_queued.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void BackgroundLane::serve()
{
    Job job;
    while (takeNext(job)) {
        job.work();
        const QMutexLocker lock(&m_mutex);
        m_finished.push_back(job.waiting);
        // Three jobs finishing before the loop's turn post one call, which resumes all three.
        if (!m_resumePosted) {
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                continue; // no loop is left to resume anyone on
            m_resumePosted = true;
            QMetaObject::invokeMethod(
                app, [this] { resumeFinished(); }, Qt::QueuedConnection);
        }
    }
}

void BackgroundLane::resumeFinished()
{
    std::vector<std::coroutine_handle<>> finished;
    {
        const QMutexLocker lock(&m_mutex);
        // Handles are taken out first because a resumed coroutine may call run() again, and give()
        // locks this same mutex.
        finished.swap(m_finished);
        m_resumePosted = false;
    }
    for (const std::coroutine_handle<> waiting : finished)
        waiting.resume();
}

} // namespace tembrel
