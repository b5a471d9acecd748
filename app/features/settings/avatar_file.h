#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tembrel {

// The largest picture file taken as an avatar; its size is checked before anything is read.
inline constexpr qint64 kMaxAvatarFileBytes = 20 * 1024 * 1024;

// What reading an avatar picture gave: its bytes, or why it is no avatar.
struct AvatarFile
{
    std::optional<QByteArray> bytes;
    QString refusal;
};

// The bytes of a dropped or picked avatar picture: only a local regular file (a link to one counts) of at
// most kMaxAvatarFileBytes that decodes as an image. Anything else gives the reason instead. Reads on a worker.
QCoro::Task<AvatarFile> readAvatarFile(QString path);

} // namespace tembrel
