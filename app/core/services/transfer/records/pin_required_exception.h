#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tembrel {

// A receiver demands a PIN: none was sent, or the one sent was refused (`wrongPin`).
class PinRequiredException : public std::exception
{
public:
    PinRequiredException(QString deviceName, bool wrongPin);

    const QString &deviceName() const noexcept { return m_deviceName; }
    bool wrongPin() const noexcept { return m_wrongPin; }
    // "PIN incorrecto para {name}" when refused, "{name} requiere un PIN" otherwise.
    QString text() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_deviceName;
    bool m_wrongPin;
    QByteArray m_what;
};

} // namespace tembrel
