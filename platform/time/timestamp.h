#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

namespace tembrel {

// An instant with microsecond precision and a flag telling whether it reads as UTC or as local wall-clock time.
// Equality compares the instant and the flag; ordering compares the instants only.
class Timestamp
{
public:
    Timestamp() = default;

    static Timestamp now();
    static Timestamp nowUtc();
    static Timestamp fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc = false);
    static Timestamp fromDateTime(const QDateTime &dateTime);

    // Reads the ISO-8601 forms peers and stored records use: "2024-03-05", "2024-03-05T14:07",
    // "2024-03-05T14:07:09", with a fraction of any length after "." or "," (digits past microseconds are
    // dropped), "T", "t" or a space between date and time, the compact forms "20240305T140709", and a zone of "Z",
    // "z", "+02", "+0200" or "+02:00". A time with a zone reads as UTC, one without as local time. Nothing for text
    // of any other shape or with a field out of range.
    static std::optional<Timestamp> parseIso8601(QStringView text);

    qint64 microsecondsSinceEpoch() const { return m_microseconds; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    Timestamp toUtc() const { return Timestamp(m_microseconds, true); }
    Timestamp toLocal() const { return Timestamp(m_microseconds, false); }
    QDateTime toDateTime() const;

    // "YYYY-MM-DDTHH:MM:SS.mmm", three more digits when the microseconds are not zero, and "Z" for a UTC time.
    QString toIso8601() const;

    friend bool operator==(const Timestamp &, const Timestamp &) = default;
    friend std::weak_ordering operator<=>(const Timestamp &a, const Timestamp &b)
    {
        return a.m_microseconds <=> b.m_microseconds;
    }
    friend Timestamp operator+(Timestamp t, std::chrono::microseconds d)
    {
        return Timestamp(t.m_microseconds + d.count(), t.m_utc);
    }
    friend Timestamp operator-(Timestamp t, std::chrono::microseconds d)
    {
        return Timestamp(t.m_microseconds - d.count(), t.m_utc);
    }
    friend std::chrono::microseconds operator-(const Timestamp &a, const Timestamp &b)
    {
        return std::chrono::microseconds(a.m_microseconds - b.m_microseconds);
    }

private:
    Timestamp(qint64 microseconds, bool utc) : m_microseconds(microseconds), m_utc(utc) {}

    qint64 m_microseconds = 0;
    bool m_utc = false;
};

} // namespace tembrel
