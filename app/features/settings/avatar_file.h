#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tembrel {

// The largest picture file taken as an avatar; its size is checked before anything is read.
inline constexpr qint64 kMaxAvatarFileBytes = 20 * 1024 * 1024;

// The bytes of a dropped or picked avatar picture: only a local regular file (a link to one counts) of at
// most kMaxAvatarFileBytes that decodes as an image. Anything else is logged under "settings" with the reason
// and gives none. Reads on a worker.
QCoro::Task<std::optional<QByteArray>> readAvatarFile(QString path);

} // namespace tembrel
