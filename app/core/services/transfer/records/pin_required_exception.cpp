/*
 * Words a PIN refusal in Spanish and keeps the UTF-8 bytes for what().
 */
#include "core/services/transfer/records/pin_required_exception.h"

namespace tembrel {

// text() reads the first two members, so they must stay declared before m_what.
PinRequiredException::PinRequiredException(QString deviceName, bool wrongPin)
    : m_deviceName(std::move(deviceName)), m_wrongPin(wrongPin), m_what(text().toUtf8())
{
}

QString PinRequiredException::text() const
{
    return m_wrongPin ? QStringLiteral("PIN incorrecto para ") + m_deviceName
                      : m_deviceName + QStringLiteral(" requiere un PIN");
}

} // namespace tembrel
