#include "core/services/transfer/service/default_receive_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace tembrel {

QString defaultReceiveFolder()
{
    // The user's Downloads known folder, wherever the user has moved it.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::homePath() + QStringLiteral("/Downloads");
    return downloads + QStringLiteral("/Tembrel recibidos");
}

} // namespace tembrel
