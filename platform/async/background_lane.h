#pragma once

#include <QCoroTask>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tembrel {

// One background thread that runs short blocking jobs (file system calls) in the order they are given, so that
// they never hold up the event loop, and resumes each caller on the event loop with its job's result or failure.
// Handing a job over costs the loop a lock and no system call while the thread is awake, and the thread stays
// awake for a moment after its last job, so a steady stream of small jobs pays no thread wake-up each; callers
// whose jobs finish together are resumed in one turn. Call run() on the event-loop thread.
class BackgroundLane
{
public:
    // How long the thread looks for more work before it sleeps.
    static constexpr std::chrono::microseconds kStayAwake{100};

    BackgroundLane();
    // Runs the jobs still queued, then stops the thread. Only once no caller waits: a resumption still to come would
    // reach a lane that is gone.
    ~BackgroundLane();
    BackgroundLane(const BackgroundLane &) = delete;
    BackgroundLane &operator=(const BackgroundLane &) = delete;

    // The lane for the file work of the whole process.
    static BackgroundLane &files();

    template <typename Job> QCoro::Task<std::invoke_result_t<Job>> run(Job job)
    {
        using T = std::invoke_result_t<Job>;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr failure;
        // A named awaiter: g++ 12 mishandles temporaries with destructors inside co_await expressions.
        Handoff handoff{this, [&] {
                            try {
                                if constexpr (std::is_void_v<T>) {
                                    job();
                                    value = true;
                                } else {
                                    value.emplace(job());
                                }
                            } catch (...) {
                                failure = std::current_exception();
                            }
                        }};
        co_await handoff;
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*value);
    }

private:
    struct Handoff
    {
        BackgroundLane *lane;
        std::function<void()> work;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { lane->give(work, waiting); }
        void await_resume() const noexcept {}
    };

    struct Job
    {
        std::function<void()> work;
        std::coroutine_handle<> waiting;
    };

    void give(std::function<void()> work, std::coroutine_handle<> waiting);
    void serve();
    bool takeNext(Job &job);
    void resumeFinished();

    QMutex m_mutex;
    QWaitCondition m_wake;
    // Guarded by the mutex.
    std::deque<Job> m_jobs;
    std::vector<std::coroutine_handle<>> m_finished;
    bool m_resumePosted = false;
    bool m_sleeping = false;
    bool m_stopping = false;
    // Jobs queued, read without the lock while the thread stays awake.
    std::atomic<int> m_queued{0};
    std::unique_ptr<QThread> m_thread;
};

} // namespace tembrel
