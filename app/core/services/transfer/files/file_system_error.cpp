/*
 * Composes the what() text once, on construction, and keeps message, path and number beside it for
 * callers that decide by them.
 */
#include "core/services/transfer/files/file_system_error.h"

#include <cerrno>
#include <system_error>

namespace tembrel {
namespace {

std::string describe(const QString &message, const QString &path, int osError)
{
    QString text = message + QStringLiteral(", path = '") + path + QLatin1Char('\'');
    if (osError != 0) {
        // The generic category reads the number as an errno value on every system, so a Windows
        // error code has to be translated before it gets here.
        const QString reason = QString::fromStdString(std::generic_category().message(osError));
        text += QStringLiteral(" (OS Error: %1, errno = %2)").arg(reason).arg(osError);
    }
    return text.toStdString();
}

} // namespace

FileSystemError::FileSystemError(const QString &message, const QString &path, int osError)
    : std::runtime_error(describe(message, path, osError)), messageText(message), filePath(path), errorNumber(osError)
{
}

bool FileSystemError::isNoSpace() const
{
#ifdef EDQUOT
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
#else
    // Windows reports a full quota as a full disk (ERROR_DISK_FULL).
    return errorNumber == ENOSPC;
#endif
}

} // namespace tembrel
