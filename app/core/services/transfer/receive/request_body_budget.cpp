#include "core/services/transfer/receive/request_body_budget.h"

#include <utility>

namespace tembrel {

RequestBodyBudget::Hold::Hold(Hold &&other) noexcept
    : m_held(std::move(other.m_held)), m_total(other.m_total), m_bytes(std::exchange(other.m_bytes, 0))
{
}

RequestBodyBudget::Hold &RequestBodyBudget::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        m_held = std::move(other.m_held);
        m_total = other.m_total;
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool RequestBodyBudget::Hold::growTo(qint64 bytes)
{
    if (!m_held)
        return false;
    if (bytes <= m_bytes)
        return true;
    if (*m_held - m_bytes + bytes > m_total)
        return false;
    *m_held += bytes - m_bytes;
    m_bytes = bytes;
    return true;
}

void RequestBodyBudget::Hold::release()
{
    if (m_held)
        *m_held -= std::exchange(m_bytes, 0);
}

} // namespace tembrel
