/*
 * Turns a transfer row into the title and subtitle of its tile. rowSubtitle() takes the first case
 * that fits, in the order awaiting, running, failed, and treats the rest as completed; failed and
 * completed rows have a helper each. Translations and the current time are passed in, so callers
 * must ask again when either changes.
 */
#include "features/queue/queue_texts.h"

#include "core/utils/formatters.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace tembrel {

namespace {

const QString kPartSeparator = QStringLiteral("  \u00B7  ");

bool isFingerprintPrefix(const QString &alias)
{
    // Static, so the pattern is compiled once. Capitals do not match: "A1B2C3D4E5F6" stays an
    // ordinary alias.
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{12}$"));
    return pattern.match(alias).hasMatch();
}

// Texts the engine gives for a send the user cancelled on this device.
bool cancelledHere(const QString &error)
{
    // Whole texts are compared, with case. The prefixed form is listed because this test sees the
    // error before friendlyError() strips prefixes.
    return error == QLatin1String("cancelled") || error == QLatin1String("Bad state: cancelled") ||
           error == QLatin1String("Cancelled");
}

QString failedSubtitle(const TransferRow &row, const QString &peerName, const Translations &texts)
{
    const QString error = row.error.value_or(QString()).trimmed();
    // Cancellations are tested first, as friendlyError() would return them as plain untranslated
    // text. A missing error becomes an empty text here, matches none of these and ends at the
    // general failure text.
    if (error == QLatin1String("Cancelled by sender"))
        return texts.queue.cancelled_by_peer(peerName);
    if (cancelledHere(error))
        return texts.queue.cancelled_by_you;
    if (const std::optional<QString> friendly = friendlyError(row.error))
        return *friendly;
    return row.direction == RowDirection::outbound ? texts.queue.summary_failed_sent(peerName)
                                                   : texts.queue.summary_failed_received(peerName);
}

QString completedSubtitle(const TransferRow &row, const QString &peerName, Timestamp now, const Translations &texts)
{
    QStringList parts{row.direction == RowDirection::outbound ? texts.queue.summary_sent(peerName)
                                                              : texts.queue.summary_received(peerName)};
    // An unknown or zero size and a missing finish time add no part, and joining at the end leaves
    // no stray separator.
    if (row.totalBytes > 0)
        parts.append(row.totalLabel);
    if (row.finishedAt)
        parts.append(relativeTime(std::chrono::duration_cast<std::chrono::milliseconds>(now - *row.finishedAt), texts,
                                  QDateTime(), RelativeTimeForm::unitsOnly));
    return parts.join(kPartSeparator);
}

} // namespace

std::optional<QString> friendlyError(const std::optional<QString> &error)
{
    if (!error)
        return std::nullopt;
    QString text = error->trimmed();
    // One pass in this order: "Bad state: Exception: disk full" becomes "disk full", but
    // "Exception: Bad state: disk full" keeps "Bad state: ", whose turn has passed.
    for (const QLatin1String prefix :
         {QLatin1String("Bad state: "), QLatin1String("Exception: "), QLatin1String("StateError: ")}) {
        if (text.startsWith(prefix))
            text.remove(0, prefix.size());
    }
    // The cut follows the prefix removal, so "Exception: " with a line break right after it leaves
    // nothing and gives no text. The second trim also drops a carriage return left before the
    // break.
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    if (lineBreak >= 0)
        text.truncate(lineBreak);
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString formatEta(std::chrono::seconds remaining)
{
    const qint64 total = remaining.count();
    if (total < 60)
        return QString::number(total) + u's';
    // 120 seconds give "2min" and 125 give "2min 5s"; a zero remainder is left out.
    if (total < 3600) {
        QString text = QString::number(total / 60) + QStringLiteral("min");
        if (total % 60 != 0)
            text += u' ' + QString::number(total % 60) + u's';
        return text;
    }
    // From an hour on, seconds are dropped, not rounded: 3725 gives "1h 2min" and 3659 gives "1h".
    QString text = QString::number(total / 3600) + u'h';
    if ((total % 3600) / 60 != 0)
        text += u' ' + QString::number((total % 3600) / 60) + QStringLiteral("min");
    return text;
}

QString remainingText(const std::optional<std::chrono::seconds> &remaining, const Translations &texts)
{
    return remaining ? texts.transfer.eta(formatEta(*remaining)) : QString();
}

QString peerDisplayName(const QString &alias, const Translations &texts)
{
    return isFingerprintPrefix(alias) ? texts.queue.device_fallback(alias) : alias;
}

QString rowTitle(const TransferRow &row, const QString &peerName, const Translations &texts)
{
    // A running tile names the peer here, and rowSubtitle() shows the label instead.
    if (row.status == RowStatus::sending)
        return texts.transfer.sending_to + u' ' + peerName;
    if (row.status == RowStatus::receiving)
        return texts.transfer.receiving_from + u' ' + peerName;
    return row.label;
}

QString rowSubtitle(const TransferRow &row, const QString &peerName, Timestamp now, const Translations &texts)
{
    // Tested before the status, so a row awaiting acceptance reads as waiting whatever its status
    // is.
    if (row.awaitingAccept)
        return texts.queue.waiting_accept(peerName);
    if (isRunning(row.status)) {
        if (row.fileCount >= 2)
            return row.label + kPartSeparator + texts.queue.files_count(row.fileCount);
        return row.label;
    }
    if (row.status == RowStatus::failed)
        return failedSubtitle(row, peerName, texts);
    // Any status that is neither running nor failed ends here, so a newly added one would read as
    // completed unless it gets its own case above.
    return completedSubtitle(row, peerName, now, texts);
}

} // namespace tembrel
