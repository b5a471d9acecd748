/*
 * Turns a picture's path into its bytes or a refusal text. The cheap checks on path and size come
 * before the read, the decoding test last, and all of it runs on a worker while the caller's
 * coroutine waits.
 */
#include "features/settings/avatar_file.h"

#include "core/utils/on_worker.h"
#include "platform/errors/error_text.h"
#include "platform/image/image_bytes.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>

namespace tembrel {
namespace {

AvatarFile readNow(const QString &path)
{
    const QFileInfo info(path);
    // A relative path would depend on the working directory.
    if (path.isEmpty() || !info.isAbsolute())
        return {std::nullopt, QStringLiteral("not a local file path: %1").arg(path)};
    if (!info.isFile())
        return {std::nullopt, QStringLiteral("not a regular file: %1").arg(path)};
    // The cap itself still passes: 20971520 bytes are read, 20971521 refused.
    if (info.size() > kMaxAvatarFileBytes)
        return {std::nullopt,
                QStringLiteral("%1 is %2 bytes, more than %3").arg(path).arg(info.size()).arg(kMaxAvatarFileBytes)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    // Read one byte past the cap, so a file that grew since the check is still refused.
    QByteArray bytes = file.read(kMaxAvatarFileBytes + 1);
    if (bytes.size() > kMaxAvatarFileBytes)
        return {std::nullopt, QStringLiteral("%1 grew past %2 bytes").arg(path).arg(kMaxAvatarFileBytes)};
    // Decoding only proves that it is an image; the file's own bytes are returned, not the decoded
    // picture.
    ImageBytes image(bytes);
    if (!image.read())
        return {std::nullopt, QStringLiteral("%1 is not an image: %2").arg(path, image.errorString())};
    return {std::move(bytes), {}};
}

} // namespace

QCoro::Task<AvatarFile> readAvatarFile(QString path)
{
    auto work = startOnWorker([path] { return readNow(path); });
    WorkerOutcome<AvatarFile> outcome = co_await work;
    // A failure on the worker becomes a refusal too, so callers have one result to test.
    if (outcome.error)
        co_return AvatarFile{std::nullopt, errorText(outcome.error)};
    co_return std::move(*outcome.value);
}

} // namespace tembrel
