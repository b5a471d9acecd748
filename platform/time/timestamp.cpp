/*
 * Converts between a microsecond count since the epoch, Qt date-times and ISO 8601 text. Parsing
 * runs in two stages: readDate, readTime and readZone move one Reader along the text and fill
 * Fields, then parseIso8601 checks the ranges and computes the count. Formatting splits the count
 * into whole milliseconds, which QDateTime can carry, and a remainder of microseconds. The utc
 * flag selects how a moment is shown, not which moment it is.
 */
#include "platform/time/timestamp.h"

#include <QDate>
#include <QTime>

namespace tembrel {
namespace {

constexpr qint64 kMicrosPerMilli = 1000;
constexpr qint64 kMicrosPerSecond = 1000 * kMicrosPerMilli;
constexpr int kFractionDigits = 6;

// Rounds toward negative infinity, where C++ division rounds toward zero. For -1500 and 1000 the
// quotient is -1 with a remainder, the signs differ, and the result is -2.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A cursor over the text being parsed; every reader leaves the position unchanged when it fails.
class Reader
{
public:
    explicit Reader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives a null character at the end, which matches none of the separators or digits the
    // callers look for.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool takeAnyOf(QStringView chars)
    {
        if (atEnd() || !chars.contains(peek()))
            return false;
        ++m_pos;
        return true;
    }

    // Reads exactly count digits or none at all; the callers rely on this to try for an optional
    // field.
    std::optional<int> digits(int count)
    {
        if (m_pos + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text[m_pos + i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_pos += count;
        return value;
    }

    // At least one digit; the first six give microseconds, the rest are dropped.
    std::optional<int> fractionMicros()
    {
        int value = 0;
        int used = 0;
        const qsizetype start = m_pos;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9') {
            if (used < kFractionDigits) {
                value = value * 10 + (peek().unicode() - u'0');
                ++used;
            }
            ++m_pos;
        }
        if (m_pos == start)
            return std::nullopt;
        // Scales a short fraction up to six digits: "5" becomes 500000, while "1234567" has
        // already been cut to 123456.
        for (; used < kFractionDigits; ++used)
            value *= 10;
        return value;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

struct Fields
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micros = 0;
    std::optional<int> offsetSeconds; // set when the text names a zone
};

// Accepts 2024-03-05 and 20240305. The first dash decides the form, so 2024-0305 and 202403-05
// both fail. Ranges are not checked here.
bool readDate(Reader &r, Fields &f)
{
    const auto year = r.digits(4);
    if (!year)
        return false;
    const bool dashed = r.take(u'-');
    const auto month = r.digits(2);
    if (!month || (dashed && !r.take(u'-')))
        return false;
    const auto day = r.digits(2);
    if (!day)
        return false;
    f.year = *year;
    f.month = *month;
    f.day = *day;
    return true;
}

// Minutes and seconds are optional, but a colon demands the digits after it: "10" passes and "10:"
// fails. In "10+02" the try for minutes fails without moving, so readZone still finds the plus
// sign. A fraction is read only after seconds; in "10:30.5" the ".5" is left over and parseIso8601
// rejects the text.
bool readTime(Reader &r, Fields &f)
{
    const auto hour = r.digits(2);
    if (!hour)
        return false;
    f.hour = *hour;
    const bool colonMinute = r.take(u':');
    const auto minute = r.digits(2);
    if (!minute)
        return !colonMinute;
    f.minute = *minute;
    const bool colonSecond = r.take(u':');
    const auto second = r.digits(2);
    if (!second)
        return !colonSecond;
    f.second = *second;
    if (r.takeAnyOf(u".,")) {
        const auto micros = r.fractionMicros();
        if (!micros)
            return false;
        f.micros = *micros;
    }
    return true;
}

// Offsets are seconds east of UTC: "+05:30" gives (5 * 60 + 30) * 60 = 19800 and "-0800" gives
// -28800. The hours need two digits; the minutes may be left out unless a colon announces them.
bool readZone(Reader &r, Fields &f)
{
    if (r.takeAnyOf(u"Zz")) {
        f.offsetSeconds = 0;
        return true;
    }
    const bool negative = r.peek() == u'-';
    if (!r.takeAnyOf(u"+-"))
        return true; // no zone: local time
    const auto hours = r.digits(2);
    if (!hours || *hours > 23)
        return false;
    int minutes = 0;
    const bool colon = r.take(u':');
    if (const auto m = r.digits(2))
        minutes = *m;
    else if (colon)
        return false;
    if (minutes > 59)
        return false;
    const int offset = (*hours * 60 + minutes) * 60;
    f.offsetSeconds = negative ? -offset : offset;
    return true;
}

} // namespace

Timestamp Timestamp::now()
{
    return fromMicrosecondsSinceEpoch(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count(),
        false);
}

Timestamp Timestamp::nowUtc()
{
    return now().toUtc();
}

Timestamp Timestamp::fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc)
{
    return Timestamp(microseconds, utc);
}

// Carries whole milliseconds only. A date-time with a fixed non-zero offset keeps its moment but
// is marked as local.
Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return Timestamp(dateTime.toMSecsSinceEpoch() * kMicrosPerMilli, dateTime.timeSpec() == Qt::UTC);
}

qint64 Timestamp::millisecondsSinceEpoch() const
{
    return floorDiv(m_microseconds, kMicrosPerMilli);
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

QString Timestamp::toIso8601() const
{
    const QDateTime dateTime = toDateTime();
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Between 0 and 999 even before the epoch, thanks to the floor: a count of -1500 gives -2
    // milliseconds and a remainder of 500.
    const qint64 micros = m_microseconds - millisecondsSinceEpoch() * kMicrosPerMilli;
    auto pad = [](int value, int width) { return QString::number(value).rightJustified(width, u'0'); };
    QString text = pad(date.year(), 4) + u'-' + pad(date.month(), 2) + u'-' + pad(date.day(), 2) + u'T' +
                   pad(time.hour(), 2) + u':' + pad(time.minute(), 2) + u':' + pad(time.second(), 2) + u'.' +
                   pad(time.msec(), 3);
    if (micros != 0)
        text += pad(static_cast<int>(micros), 3);
    if (m_utc)
        text += u'Z';
    return text;
}

std::optional<Timestamp> Timestamp::parseIso8601(QStringView text)
{
    Reader r(text);
    Fields f;
    if (!readDate(r, f))
        return std::nullopt;
    if (r.takeAnyOf(u"Tt ")) {
        if (!readTime(r, f) || !readZone(r, f))
            return std::nullopt;
    }
    if (!r.atEnd())
        return std::nullopt;

    const QDate date(f.year, f.month, f.day);
    // QDate checks the day against the month's length. Second 60 is rejected, so leap seconds do
    // not parse.
    if (!date.isValid() || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    const QTime time(f.hour, f.minute, f.second);
    const qint64 fraction = f.micros;
    if (f.offsetSeconds) {
        // Subtracting the offset gives the UTC moment: 01:00 at +01:00 on 1970-01-01 is 3600 -
        // 3600 = 0. The result is marked UTC and the offset itself is not kept.
        const qint64 seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - *f.offsetSeconds;
        return Timestamp(seconds * kMicrosPerSecond + fraction, true);
    }
    // Without a zone the text is read in the system's time zone, and a date alone means midnight
    // there. The fraction is added separately because QTime holds only milliseconds.
    const QDateTime local(date, time, Qt::LocalTime);
    return Timestamp(local.toMSecsSinceEpoch() * kMicrosPerMilli + fraction, false);
}

} // namespace tembrel
