/*
 * Turns text from outside into path segments at two strengths. safeRelativeSegments splits and
 * cleans, which is what resolveWithinDestination needs to look up existing entries.
 * portableSegments hands each of those pieces to portableSegment, which replaces reserved
 * characters, sidesteps device names and ends in truncateUtf8Name for the length limit. All of it
 * works on the text and asks nothing of the disk, so links are not resolved here.
 */
#include "core/services/transfer/files/portable_naming.h"

#include <QDir>
#include <QRegularExpression>

namespace tembrel::naming {
namespace {

// Unicode White_Space and the byte-order mark: what a trim removes.
bool isTrimmable(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
           u == 0xFEFF;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmedRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isTrimmable(text.at(end - 1)))
        --end;
    return text.left(end);
}

// Counts the bytes without converting the text: "a" is 1, "é" 2, "€" 3, and a surrogate pair 4 for
// its two UTF-16 units. A surrogate without its partner falls to the last branch and counts 3.
int utf8Length(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            bytes += 1;
        } else if (c.unicode() < 0x800) {
            bytes += 2;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// Windows device names, also when followed by an extension ("CON.txt"). Windows counts the superscript digits
// as digits here ("COM¹"), and the console's own two names are devices too.
bool isDeviceName(const QString &stem)
{
    // Anchored at both ends, so "com1" matches while "com10" and "console" do not. Being static,
    // the pattern is built once and not for each segment.
    static const QRegularExpression pattern(
        QStringLiteral("^(con|prn|aux|nul|(com|lpt)[0-9\\x{b9}\\x{b2}\\x{b3}]|conin\\$|conout\\$)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(stem).hasMatch();
}

bool isForbiddenCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
    case u'?':
    case u'*':
    case 0x7F:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList safeRelativeSegments(const QString &path)
{
    // Split at every run of "/" and "\\" by hand: a regular expression costs more than the rest of the work on
    // a path, and a prepare-upload has one path per file.
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    QStringList segments;
    const qsizetype size = path.size();
    for (qsizetype start = 0; start < size;) {
        if (isSeparator(path[start])) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < size && !isSeparator(path[end]))
            ++end;
        const QStringView piece = QStringView(path).sliced(start, end - start);
        start = end;
        QString clean;
        clean.reserve(piece.size());
        for (const QChar c : piece) {
            if (c.unicode() > 0x1F)
                clean.append(c);
        }
        // Trimming has to come after the control characters are gone and before the test for dots:
        // a piece such as " .. " is then recognised as ".." and dropped.
        clean = trimmed(clean);
        if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
            continue;
        // A drive prefix becomes an ordinary name: "C:\x" gives the segments "C_" and "x".
        clean.replace(QLatin1Char(':'), QLatin1Char('_'));
        segments.append(clean);
    }
    return segments;
}

QStringList portableSegments(const QString &path)
{
    QStringList segments = safeRelativeSegments(path);
    for (QString &segment : segments)
        segment = portableSegment(segment);
    return segments;
}

QString portableSegment(const QString &segment)
{
    QString result = segment;
    for (QChar &c : result) {
        if (isForbiddenCharacter(c))
            c = QLatin1Char('_');
    }
    // Trailing dots and blanks go before the device test, so "con. " is first cut to "con" and
    // then recognised. A segment of dots alone is left empty and becomes "_".
    qsizetype end = result.size();
    while (end > 0 && (result.at(end - 1) == QLatin1Char('.') || result.at(end - 1) == QLatin1Char(' ')))
        --end;
    result.truncate(end);
    if (result.isEmpty())
        return QStringLiteral("_");
    // Only the part before the first dot is tested, so "con.tar.gz" becomes "_con.tar.gz". The
    // prefix is added before the cut, so that it counts towards the length limit.
    const qsizetype dot = result.indexOf(QLatin1Char('.'));
    if (isDeviceName(dot < 0 ? result : result.left(dot)))
        result.prepend(QLatin1Char('_'));
    return truncateUtf8Name(result);
}

QString truncateUtf8Name(const QString &name)
{
    if (utf8Length(name) <= kMaxNameBytes)
        return name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts no extension, so ".profile" is all stem. An extension over the limit
    // stays part of the stem and is cut with it.
    if (dot > 0 && utf8Length(QStringView(name).mid(dot)) <= kMaxKeptExtensionBytes)
        extension = name.mid(dot);
    const QStringView stem = QStringView(name).left(name.size() - extension.size());
    // For 300 letters "a" followed by ".txt" the budget is 196, which gives 196 letters plus the
    // extension, 200 bytes in all.
    const int budget = kMaxNameBytes - utf8Length(extension);

    int used = 0;
    qsizetype kept = 0;
    while (kept < stem.size()) {
        // A surrogate pair is taken or left as a whole, because a cut between its halves would
        // leave half a character.
        const qsizetype width =
            stem.at(kept).isHighSurrogate() && kept + 1 < stem.size() && stem.at(kept + 1).isLowSurrogate() ? 2 : 1;
        const int bytes = utf8Length(stem.mid(kept, width));
        if (used + bytes > budget)
            break;
        used += bytes;
        kept += width;
    }
    // The cut may fall right after a blank, which would then end the stem. Trimming can only
    // shorten the name, so the limit still holds.
    const QString result = trimmedRight(stem.left(kept).toString()) + extension;
    return result.isEmpty() ? QStringLiteral("_") : result;
}

bool isWithinFolder(const QString &path, const QString &folder)
{
    if (path == folder)
        return true;
    // A folder such as "/" already ends in its separator. The test below would look for a second
    // one and refuse "/a".
    if (folder.endsWith(QLatin1Char('/')))
        return path.startsWith(folder);
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

std::optional<QString> resolveWithinDestination(const QString &destination, const QString &relativePath)
{
    const QString root = QDir::cleanPath(destination);
    QString joined = root;
    // The segments contain no "..", so joining them cannot climb above the root. A relative path
    // that is empty or made only of ".." yields the root itself.
    for (const QString &segment : safeRelativeSegments(relativePath))
        joined += QLatin1Char('/') + segment;
    joined = QDir::cleanPath(joined);
    if (!isWithinFolder(joined, root))
        return std::nullopt;
    return joined;
}

} // namespace tembrel::naming
