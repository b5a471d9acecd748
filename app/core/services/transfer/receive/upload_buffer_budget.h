#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace tembrel {

// What the running upload sinks may hold in flight together (taken from a body, not yet written and hashed). Each
// running sink may hold an equal share of the total, so one upload alone gets all of it and sixteen at once get a
// sixteenth each; and none takes more while the sinks together hold the total, except a sink that holds nothing,
// which may always take one piece. So memory stays bounded by the total plus one piece per sink however many uploads
// run and whenever they start. The process has one; tests may make their own. Event-loop thread only, but for the
// held count, which the sinks' lanes lower from their workers.
class UploadBufferBudget
{
public:
    // A fast upload waits for the disk: a few milliseconds of its writes keep the write lane busy, and every MiB
    // beyond that is resident memory, about twice over once the heap's holes between pieces are counted.
    static constexpr qint64 kProcessTotalBytes = 4 * 1024 * 1024;

    explicit UploadBufferBudget(qint64 totalBytes)
        : m_total(totalBytes), m_held(std::make_shared<std::atomic<qint64>>(0))
    {
    }

    // The budget the receive server's and the browser routes' sinks share.
    static UploadBufferBudget &process();

    void join() { ++m_sinks; }
    void leave() { --m_sinks; }

    // What one running sink may hold now.
    qint64 share() const { return m_total / (m_sinks > 0 ? m_sinks : 1); }
    qint64 total() const { return m_total; }
    // What all sinks hold now.
    qint64 held() const { return m_held->load(); }
    // The held count, shared with the lanes: one may still finish its piece after its sink and the budget are gone.
    std::shared_ptr<std::atomic<qint64>> heldCount() const { return m_held; }

private:
    qint64 m_total;
    int m_sinks = 0;
    std::shared_ptr<std::atomic<qint64>> m_held;
};

} // namespace tembrel
