#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tembrel {

class ReceiveSession;

// How a received transfer ended, in this order.
enum class TransferOutcome { completed, failed, cancelled, timedOut };

namespace TransferOutcomeX {

// The JSON form: "completed", "failed", "cancelled", "timedOut".
QString name(TransferOutcome outcome);
// "TransferOutcome." followed by the name.
QString text(TransferOutcome outcome);
// The outcome whose name matches exactly; completed when none does.
TransferOutcome fromName(const std::optional<QString> &name);

} // namespace TransferOutcomeX

// One finished received transfer, as the history keeps and stores it.
struct TransferHistoryEntry
{
    QString sessionId;
    QString senderDeviceType; // wire form, or empty
    Timestamp finishedAt;     // local time
    TransferOutcome outcome = TransferOutcome::completed;
    QString senderAlias;
    QString senderFingerprint;
    QStringList fileNames; // relative path when not empty, else file name
    qint64 totalBytes = 0; // announced sizes of the entries that are not folders
    QString destinationDir;
    std::optional<QString> error;

    // The entry of a session that ended at `finishedAt`.
    static TransferHistoryEntry fromSession(const ReceiveSession &session, TransferOutcome outcome,
                                            std::optional<QString> error, Timestamp finishedAt = Timestamp::now());

    // Exactly ten keys: "sessionId", "finishedAt", "outcome", "senderAlias", "senderFingerprint", "fileNames",
    // "totalBytes", "destinationDir", "error" (null when none), "senderDeviceType".
    Json toJson() const;
    // Lenient defaults for missing or null keys ("finishedAt" missing or unreadable is `readTime`); a value of
    // the wrong JSON type, or a "totalBytes" beyond the int64 range, throws std::runtime_error.
    static TransferHistoryEntry fromJson(const Json &object, Timestamp readTime = Timestamp::now());

    friend bool operator==(const TransferHistoryEntry &, const TransferHistoryEntry &) = default;
};

} // namespace tembrel
