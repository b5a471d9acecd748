/*
 * Builds the path from environment variables alone, without creating the folder.
 */
#include "core/services/transfer/service/default_receive_folder.h"

namespace tembrel {

QString defaultReceiveFolder()
{
    QString base = qEnvironmentVariable("HOME");
    if (base.isEmpty())
        base = qEnvironmentVariable("USERPROFILE");
    // With neither variable set, the path is relative to the working directory.
    if (base.isEmpty())
        base = QStringLiteral(".");
    return base + QStringLiteral("/Downloads/Tembrel recibidos");
}

} // namespace tembrel
