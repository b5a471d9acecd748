#pragma once

#include <QByteArrayView>
#include <QString>

namespace tembrel {

// The SHA-256 of bytes held in memory, as 64 lower-case hex digits. Throws std::runtime_error when the
// cryptography library fails, so a failed hash never reads as one.
QString sha256Hex(QByteArrayView bytes);

} // namespace tembrel
