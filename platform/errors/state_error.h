#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tembrel {

// An operation was asked of something that is not in a state to do it. The message is the user-facing text;
// the text form (what()) is "Bad state: " followed by it.
class StateError : public std::exception
{
public:
    explicit StateError(QString message);

    const QString &message() const noexcept { return m_message; }
    QString text() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace tembrel
