/*
 * Turns exceptions into text; an exception_ptr is rethrown to reach the object behind it.
 */
#include "platform/errors/error_text.h"

namespace tembrel {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null returns first.
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error (not a std::exception)");
    }
}

} // namespace tembrel
