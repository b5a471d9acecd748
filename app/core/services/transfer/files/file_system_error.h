#pragma once

#include <QString>

#include <stdexcept>

namespace tembrel {

// A failed file operation: what was attempted, on which path, and the operating system's error number (0 when
// the failure was not reported by the system, e.g. a missing file found by a check).
class FileSystemError : public std::runtime_error
{
public:
    FileSystemError(const QString &message, const QString &path, int osError = 0);

    const QString &message() const { return messageText; }
    const QString &path() const { return filePath; }
    int osError() const { return errorNumber; }

    // The disk or the user's quota is full.
    bool isNoSpace() const;

private:
    QString messageText;
    QString filePath;
    int errorNumber;
};

} // namespace tembrel
