/*
 * Encodes the prefixed message at construction, so what() needs no allocation.
 */
#include "platform/errors/state_error.h"

namespace tembrel {

namespace {
const QString prefix = QStringLiteral("Bad state: ");
}

// m_what is built from m_message, which must stay declared before it.
StateError::StateError(QString message) : m_message(std::move(message)), m_what((prefix + m_message).toUtf8())
{
}

QString StateError::text() const
{
    return prefix + m_message;
}

} // namespace tembrel
