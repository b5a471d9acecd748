#pragma once

#include <QtGlobal>

#include <memory>

namespace tembrel {

// What the request bodies read whole (prepare-upload lists, registrations) may hold in memory together. Each body
// may be large and every connection may send one, so without a common bound many connections at once could take all
// memory; a body that would pass the bound is refused instead. Event-loop thread only.
class RequestBodyBudget
{
public:
    // Two bodies of the largest kind (a prepare-upload list) at once, or very many small ones.
    static constexpr qint64 kTotalBytes = 128 * 1024 * 1024;

    explicit RequestBodyBudget(qint64 totalBytes = kTotalBytes) : m_total(totalBytes) {}

    // What one body holds of the budget; given back when it ends. It keeps the budget's count alive, so a handler
    // that outlives its server still gives back what it holds.
    class Hold
    {
    public:
        Hold() = default;
        ~Hold() { release(); }
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

        // Holds `bytes` in all when the budget has room for the difference; false (and nothing changes) otherwise.
        bool growTo(qint64 bytes);
        void release();

    private:
        friend class RequestBodyBudget;
        explicit Hold(std::shared_ptr<qint64> held, qint64 total) : m_held(std::move(held)), m_total(total) {}

        std::shared_ptr<qint64> m_held;
        qint64 m_total = 0;
        qint64 m_bytes = 0;
    };

    Hold open() const { return Hold(m_held, m_total); }
    qint64 held() const { return *m_held; }

private:
    qint64 m_total;
    std::shared_ptr<qint64> m_held = std::make_shared<qint64>(0);
};

} // namespace tembrel
