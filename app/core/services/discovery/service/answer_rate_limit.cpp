#include "core/services/discovery/service/answer_rate_limit.h"

#include <algorithm>

namespace tembrel {

AnswerRateLimit::AnswerRateLimit(AnswerRate rate)
    : m_rate(rate), m_total(rate.totalBurst, rate.totalPerSecond, Timestamp())
{
}

double AnswerRateLimit::Bucket::tokensAt(Timestamp now) const
{
    // A clock that went back refills nothing.
    const double seconds = std::max<qint64>(0, (now - m_at).count()) / 1e6;
    return std::min(m_burst, m_tokens + seconds * m_perSecond);
}

bool AnswerRateLimit::Bucket::take(Timestamp now)
{
    m_tokens = tokensAt(now);
    m_at = std::max(m_at, now);
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

bool AnswerRateLimit::take(const QString &source, Timestamp now)
{
    const auto known = m_sources.find(source);
    if (known != m_sources.end() && known->tokensAt(now) < 1)
        return false;
    if (!m_total.take(now))
        return false;
    // A source gets its bucket only once the shared budget let it through, so made-up addresses past that
    // budget leave nothing behind.
    auto bucket = known != m_sources.end()
                      ? known
                      : m_sources.insert(source, Bucket(m_rate.perSourceBurst, m_rate.perSourcePerSecond, now));
    return bucket->take(now);
}

void AnswerRateLimit::forgetRested(Timestamp now)
{
    m_sources.removeIf([&](const auto &entry) { return entry.value().tokensAt(now) >= m_rate.perSourceBurst; });
}

} // namespace tembrel
