#pragma once

#include "platform/async/completer.h"

#include <QCoroTask>

#include <type_traits>
#include <utility>

namespace tembrel {

// Runs asynchronous jobs one after another: a job starts when every job queued before it has ended, whether
// it succeeded or failed, and its caller gets the job's own result or failure. A failed job does not stop the
// chain. The chain may be destroyed while jobs are queued; they still run in order.
class SerialChain
{
public:
    SerialChain()
    {
        Completer<> done;
        done.complete();
        m_tail = done.future();
    }

    // `job` is a callable returning QCoro::Task<T>; it is called only when its turn comes.
    template <typename Job> std::invoke_result_t<Job> run(Job job)
    {
        Completer<> done;
        QCoro::Task<> previous = std::exchange(m_tail, done.future());
        return runAfter(std::move(previous), std::move(done), std::move(job));
    }

private:
    template <typename Job> static std::invoke_result_t<Job> runAfter(QCoro::Task<> previous, Completer<> done, Job job)
    {
        // Jobs finish their `done` without failing, so awaiting the previous one never throws.
        co_await std::move(previous);
        struct Finish
        {
            Completer<> &done;
            ~Finish() { done.complete(); }
        } finish{done};
        co_return co_await job();
    }

    QCoro::Task<> m_tail;
};

} // namespace tembrel
