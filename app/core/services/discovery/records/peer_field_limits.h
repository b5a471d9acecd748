#pragma once

#include "core/services/discovery/records/protocol.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tembrel {

// The one place where every text or number a peer says about itself is cleaned and bounded before it is kept.
// Lengths count UTF-16 code units. No function fails: each returns something safe to keep.
namespace PeerFieldLimits {

inline constexpr int kAliasMax = 64;
inline constexpr int kModelMax = 64;
inline constexpr int kFingerprintMax = 128;
inline constexpr int kVersionMax = 16;
inline constexpr int kEmojiMax = 16;
inline constexpr int kAvatarHashMax = 64;
inline constexpr int kDefaultPort = TembrelProtocol::kPort;
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

// Removes U+0000..U+001F and U+007F, trims, and cuts to `max` units at whole code points (then trims again).
QString clamp(const QString &text, int max);
QString alias(const QString &text);
std::optional<QString> modelOrNull(const std::optional<QString> &text);
QString fingerprint(const QString &text);
QString version(const QString &text);
// Control characters removed and trimmed; a text longer than kEmojiMax is emptied, never cut.
QString emoji(const QString &text);
// Trimmed and the first "#" removed; six hex digits in their own letter case, otherwise empty.
QString colorTag(const QString &text);
// Unchanged when 1 to 64 ASCII letters and digits (no trimming), otherwise empty.
QString avatarHash(const QString &text);
// "https" when the trimmed, lower-cased text is "https"; "http" in every other case.
QString protocol(const std::optional<QString> &text);
// An integer, an integral float or a text holding an integer, from 1 to 65535; kDefaultPort otherwise.
// `value` is nullptr when the key was absent.
int port(const Json *value);
int port(qint64 value);

} // namespace PeerFieldLimits
} // namespace tembrel
