#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tembrel {

// The value or the failure of a job that ran on a worker thread. The value sits behind a shared pointer because
// futures copy their results and some values only move.
template <typename T> struct WorkerOutcome
{
    std::shared_ptr<T> value;
    std::exception_ptr error;

    // The value, or the job's failure rethrown on the calling thread.
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

// Runs `job` on the shared worker pool. Await the future as a named value and then take() the outcome:
//     auto work = startOnWorker([path] { return hash(path); });
//     auto outcome = co_await work;
//     co_return outcome.take();
// (g++ 12 mishandles temporaries with destructors inside co_await expressions.)
template <typename Job> QFuture<WorkerOutcome<std::invoke_result_t<Job>>> startOnWorker(Job job)
{
    using T = std::invoke_result_t<Job>;
    return QtConcurrent::run([job = std::move(job)]() mutable {
        WorkerOutcome<T> outcome;
        try {
            outcome.value = std::make_shared<T>(job());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// Runs `job(from, to)` over the items [0, count) in equal shares on the workers, one share a worker and at least
// `minShare` items a share (fewer do not pay for their trip), and gives the shares' results in item order. The first
// failure of a share is rethrown once every share has ended.
template <typename Job>
QCoro::Task<std::vector<std::invoke_result_t<Job, qsizetype, qsizetype>>> inShares(qsizetype count, qsizetype minShare,
                                                                                   Job job)
{
    using T = std::invoke_result_t<Job, qsizetype, qsizetype>;
    const qsizetype workers = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const qsizetype share = std::max<qsizetype>({1, minShare, (count + workers - 1) / workers});
    std::vector<QFuture<WorkerOutcome<T>>> running;
    for (qsizetype from = 0; from < count; from += share)
        running.push_back(startOnWorker([job, from, to = std::min(count, from + share)] { return job(from, to); }));
    std::vector<WorkerOutcome<T>> outcomes;
    outcomes.reserve(running.size());
    for (QFuture<WorkerOutcome<T>> &work : running) {
        WorkerOutcome<T> outcome = co_await work;
        outcomes.push_back(std::move(outcome));
    }
    std::vector<T> results;
    results.reserve(outcomes.size());
    for (WorkerOutcome<T> &outcome : outcomes)
        results.push_back(outcome.take());
    co_return results;
}

} // namespace tembrel
