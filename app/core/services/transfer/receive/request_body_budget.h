#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>

namespace tembrel {

// What the request bodies read whole (prepare-upload lists, registrations) may hold in memory together. Each body
// may be large and every connection may send one, so without a common bound many connections at once could take all
// memory; a body that would pass the bound is refused instead. A body holds only the room made for the bytes that
// have come, so a body declared large and sent slowly holds little; and each remote address holds at most its share,
// so one device cannot take the room of the others however fast it sends. Event-loop thread only.
class RequestBodyBudget
{
    struct Counts
    {
        qint64 total = 0;
        qint64 perAddress = 0;
        qint64 held = 0;
        // Only addresses that hold something: at most one entry per open body.
        QHash<QString, qint64> heldByAddress;
    };

public:
    // Two bodies of the largest kind (a prepare-upload list) at once, or very many small ones.
    static constexpr qint64 kTotalBytes = 128 * 1024 * 1024;
    // One body of the largest kind: a sender may send the longest list, but one address never holds it all.
    static constexpr qint64 kBytesPerAddress = 64 * 1024 * 1024;

    explicit RequestBodyBudget(qint64 totalBytes = kTotalBytes, qint64 bytesPerAddress = kBytesPerAddress)
        : m_counts(std::make_shared<Counts>(Counts{totalBytes, bytesPerAddress, 0, {}}))
    {
    }

    // What one body holds of the budget; given back when it ends. It keeps the budget's counts alive, so a handler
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

        // Holds `bytes` in all when the budget and the address's share have room for the difference; false (and
        // nothing changes) otherwise.
        bool growTo(qint64 bytes);
        void release();

    private:
        friend class RequestBodyBudget;
        Hold(std::shared_ptr<Counts> counts, QString address)
            : m_counts(std::move(counts)), m_address(std::move(address))
        {
        }

        std::shared_ptr<Counts> m_counts;
        QString m_address;
        qint64 m_bytes = 0;
    };

    // A hold for a body from `remoteAddress`, holding nothing yet.
    Hold open(const QString &remoteAddress) const;
    qint64 held() const { return m_counts->held; }

private:
    std::shared_ptr<Counts> m_counts;
};

} // namespace tembrel
