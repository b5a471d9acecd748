/*
 * Counts body bytes against a total and a per-address limit, through holds that share one set of
 * counts with the budget. A hold starts empty, grows by differences and gives back exactly what it
 * took.
 */
#include "core/services/transfer/receive/request_body_budget.h"

#include <utility>

namespace tembrel {

RequestBodyBudget::Hold RequestBodyBudget::open(const QString &remoteAddress) const
{
    return Hold(m_counts, remoteAddress);
}

// The source is left with 0 bytes, so its destructor gives nothing back a second time.
RequestBodyBudget::Hold::Hold(Hold &&other) noexcept
    : m_counts(std::move(other.m_counts)), m_address(std::move(other.m_address)),
      m_bytes(std::exchange(other.m_bytes, 0))
{
}

RequestBodyBudget::Hold &RequestBodyBudget::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        // The old bytes go back under the old address before both are replaced.
        release();
        m_counts = std::move(other.m_counts);
        m_address = std::move(other.m_address);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool RequestBodyBudget::Hold::growTo(qint64 bytes)
{
    if (!m_counts)
        return false;
    if (bytes <= m_bytes)
        return true;
    Counts &counts = *m_counts;
    const qint64 more = bytes - m_bytes;
    // Both limits are checked before either count changes. Growing from 10 to 15 bytes asks for 5
    // more.
    if (counts.held + more > counts.total || counts.heldByAddress.value(m_address) + more > counts.perAddress)
        return false;
    counts.held += more;
    counts.heldByAddress[m_address] += more;
    m_bytes = bytes;
    return true;
}

void RequestBodyBudget::Hold::release()
{
    if (!m_counts || m_bytes == 0)
        return;
    Counts &counts = *m_counts;
    counts.held -= m_bytes;
    const auto it = counts.heldByAddress.find(m_address);
    // An address that holds nothing loses its entry, so the table does not grow with past senders.
    if (it != counts.heldByAddress.end() && (*it -= m_bytes) <= 0)
        counts.heldByAddress.erase(it);
    m_bytes = 0;
}

} // namespace tembrel
