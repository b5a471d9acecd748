#pragma once

#include <QFuture>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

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

} // namespace tembrel
