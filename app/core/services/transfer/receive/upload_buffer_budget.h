#pragma once

#include <QtGlobal>

namespace tembrel {

// What the running upload sinks may hold in flight together (taken from a body, not yet written and hashed). Each
// running sink may hold an equal share of the total, so one upload alone gets all of it and sixteen at once get a
// sixteenth each: memory stays bounded by the total (plus one piece per sink) however many uploads run. The process
// has one; tests may make their own. Event-loop thread only.
class UploadBufferBudget
{
public:
    static constexpr qint64 kProcessTotalBytes = 8 * 1024 * 1024;

    explicit UploadBufferBudget(qint64 totalBytes) : m_total(totalBytes) {}

    // The budget the receive server's and the browser routes' sinks share.
    static UploadBufferBudget &process();

    void join() { ++m_sinks; }
    void leave() { --m_sinks; }

    // What one running sink may hold now.
    qint64 share() const { return m_total / (m_sinks > 0 ? m_sinks : 1); }
    qint64 total() const { return m_total; }

private:
    qint64 m_total;
    int m_sinks = 0;
};

} // namespace tembrel
