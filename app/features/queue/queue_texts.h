#pragma once

#include "core/engine/queue/transfer_row.h"
#include "i18n/translations.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <chrono>
#include <optional>

namespace tembrel {

// The first line of a failure text without the "Bad state: ", "Exception: " and "StateError: " prefixes (in that
// order, each removed when the text starts with it at that point); none when nothing is left.
std::optional<QString> friendlyError(const std::optional<QString> &error);

// A remaining time as "59s", "1min 1s", "1h 1min": the same in every language.
QString formatEta(std::chrono::seconds remaining);

// A remaining time as its chip reads it; empty when there is none.
QString remainingText(const std::optional<std::chrono::seconds> &remaining, const Translations &texts);

// The peer as a tile names it: an alias that is a bare 12-digit lower-case hex fingerprint prefix becomes
// "Device …".
QString peerDisplayName(const QString &alias, const Translations &texts);

// The one-line title of a tile: "Sending to"/"Receiving from" and the peer while running, else the row's label.
QString rowTitle(const TransferRow &row, const QString &peerName, const Translations &texts);

// The second line of a tile: who is awaited, what runs, why it failed, or what was done and when.
QString rowSubtitle(const TransferRow &row, const QString &peerName, Timestamp now, const Translations &texts);

} // namespace tembrel
