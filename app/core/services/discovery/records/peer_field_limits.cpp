/*
 * Cleans the single values a peer states about itself. Alias, model, fingerprint and version are
 * shortened by clamp, while emoji, colour tag and avatar hash are kept whole or emptied. Protocol
 * and port fall back to a default instead. A port from JSON first becomes an integer in portNumber
 * and then takes the same range check as a plain one.
 */
#include "core/services/discovery/records/peer_field_limits.h"

#include <cmath>

namespace tembrel::PeerFieldLimits {
namespace {

constexpr int kColorTagLength = 6;

bool isControl(QChar c)
{
    return c.unicode() <= 0x1F || c.unicode() == 0x7F;
}

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isControl(c))
            out += c;
    }
    return out;
}

// The longest prefix of whole code points that fits in `max` units; a surrogate pair at the edge is dropped whole.
QString cutAtCodePoints(const QString &text, int max)
{
    qsizetype end = 0;
    while (end < text.size()) {
        // With a `max` of 64, a pair starting at index 63 would end at 65, so the cut falls at 63.
        // A lone surrogate counts as one unit and is kept.
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const qsizetype next = end + (pair ? 2 : 1);
        if (next > max)
            break;
        end = next;
    }
    return text.left(end);
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// True for an empty text, so callers test the length themselves.
bool allOf(const QString &text, bool (*pred)(QChar))
{
    for (const QChar c : text) {
        if (!pred(c))
            return false;
    }
    return true;
}

// Nothing for a null, a boolean, an array or an object; the range is left to port().
std::optional<qint64> portNumber(const Json &value)
{
    if (value.is_number_integer())
        return json::asInt64(value);
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Integral and within the port range's neighbourhood: anything larger is out of range anyway.
        if (std::trunc(number) == number && std::fabs(number) <= kMaxPort + 1.0)
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = json::toText(value, "port").trimmed().toLongLong(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString clamp(const QString &text, int max)
{
    // Controls go first, so that spaces standing behind one are at the edge when the text is
    // trimmed.
    const QString clean = withoutControls(text).trimmed();
    if (clean.size() <= max)
        return clean;
    // The cut can fall just after a space, hence the second trim.
    return cutAtCodePoints(clean, max).trimmed();
}

QString alias(const QString &text)
{
    return clamp(text, kAliasMax);
}

std::optional<QString> modelOrNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return clamp(*text, kModelMax);
}

QString fingerprint(const QString &text)
{
    return clamp(text, kFingerprintMax);
}

QString version(const QString &text)
{
    return clamp(text, kVersionMax);
}

QString emoji(const QString &text)
{
    QString clean = withoutControls(text).trimmed();
    return clean.size() <= kEmojiMax ? clean : QString();
}

QString colorTag(const QString &text)
{
    QString tag = text.trimmed();
    // The "#" may stand anywhere: "#A1B2C3" and "A1B#2C3" both give "A1B2C3". A second one stays
    // and fails the hex test.
    const qsizetype hash = tag.indexOf(u'#');
    if (hash >= 0)
        tag.remove(hash, 1);
    return tag.size() == kColorTagLength && allOf(tag, isHexDigit) ? tag : QString();
}

QString avatarHash(const QString &text)
{
    return !text.isEmpty() && text.size() <= kAvatarHashMax && allOf(text, isAsciiAlnum) ? text : QString();
}

QString protocol(const std::optional<QString> &text)
{
    if (text && text->trimmed().toLower() == u"https")
        return QStringLiteral("https");
    return QStringLiteral("http");
}

int port(const Json *value)
{
    if (!value)
        return kDefaultPort;
    const auto number = portNumber(*value);
    return number ? port(*number) : kDefaultPort;
}

int port(qint64 value)
{
    // The range is tested before narrowing, so 4294967376 gives the default instead of wrapping to
    // 80.
    return value >= kMinPort && value <= kMaxPort ? static_cast<int>(value) : kDefaultPort;
}

} // namespace tembrel::PeerFieldLimits
