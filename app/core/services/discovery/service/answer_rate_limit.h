#pragma once

#include "platform/time/timestamp.h"

#include <QHash>
#include <QString>

namespace tembrel {

// How many answers to announcements may leave: each answer is one datagram to the group and one registration at
// the announcing address. A source may use its burst at once and then its rate; all sources together share the
// total burst and rate.
struct AnswerRate
{
    int perSourceBurst = 4;
    double perSourcePerSecond = 1;
    int totalBurst = 64;
    double totalPerSecond = 32;
};

// Token buckets for the answers this device sends, one per source address and one for all of them. A source
// whose own budget is spent takes nothing from the shared one, so one noisy address cannot starve the others.
// Event-loop thread only.
class AnswerRateLimit
{
public:
    explicit AnswerRateLimit(AnswerRate rate);

    // Takes one answer to `source` from the budgets; false, taking nothing, when either is spent.
    bool take(const QString &source, Timestamp now);
    // Forgets the sources whose budget has filled up again: they are as good as new ones.
    void forgetRested(Timestamp now);

private:
    class Bucket
    {
    public:
        Bucket(double burst, double perSecond, Timestamp now)
            : m_burst(burst), m_perSecond(perSecond), m_tokens(burst), m_at(now)
        {
        }
        double tokensAt(Timestamp now) const;
        bool take(Timestamp now);

    private:
        double m_burst;
        double m_perSecond;
        double m_tokens;
        Timestamp m_at;
    };

    const AnswerRate m_rate;
    Bucket m_total;
    QHash<QString, Bucket> m_sources;
};

} // namespace tembrel
