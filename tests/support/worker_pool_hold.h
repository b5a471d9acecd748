#pragma once

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

namespace tembrel::test {

// Occupies every thread of the shared worker pool (at once, or from holdAll() on), so a step that needs a worker
// waits until release(), or until passOne() lets the job waiting longest through.
class WorkerPoolHold
{
public:
    explicit WorkerPoolHold(bool holdNow = true)
    {
        if (holdNow)
            holdAll();
    }
    ~WorkerPoolHold() { release(); }
    WorkerPoolHold(const WorkerPoolHold &) = delete;
    WorkerPoolHold &operator=(const WorkerPoolHold &) = delete;

    // Frees one thread for the job waiting longest and takes it back after that job: the pool runs jobs in the
    // order they came.
    void passOne()
    {
        holdOne();
        m_gate.release(1);
    }

    void holdAll()
    {
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            holdOne();
    }

    void release()
    {
        m_gate.release(int(m_jobs.size()));
        for (QFuture<void> &job : m_jobs)
            job.waitForFinished();
        m_jobs.clear();
    }

private:
    void holdOne()
    {
        m_jobs.push_back(QtConcurrent::run(QThreadPool::globalInstance(), [this] { m_gate.acquire(); }));
    }

    QSemaphore m_gate;
    std::vector<QFuture<void>> m_jobs;
};

} // namespace tembrel::test
