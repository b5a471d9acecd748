/*
 * Derives the name and the MIME type a file is announced under from the text of its path alone:
 * neither function opens the file or touches the disk.
 */
#include "core/services/transfer/send/sent_file_naming.h"

#include <QHash>

namespace tembrel {

QString fileNameOfPath(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; a path that ends in
    // a slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString guessMimeType(const QString &path)
{
    // Built once, on the first call, then only read. Keys must be lower case and start with the
    // dot, as the lookup below forms them.
    static const QHash<QString, QString> types{
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
        {QStringLiteral(".md"), QStringLiteral("text/markdown")},
        {QStringLiteral(".json"), QStringLiteral("application/json")},
        {QStringLiteral(".png"), QStringLiteral("image/png")},
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".gif"), QStringLiteral("image/gif")},
        {QStringLiteral(".webp"), QStringLiteral("image/webp")},
        {QStringLiteral(".mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral(".mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral(".mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral(".wav"), QStringLiteral("audio/wav")},
        {QStringLiteral(".zip"), QStringLiteral("application/zip")},
        {QStringLiteral(".tar"), QStringLiteral("application/x-tar")},
        {QStringLiteral(".gz"), QStringLiteral("application/gzip")},
    };
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/a.b/readme" has its dot at 2 and its
    // slash at 4, so there is no extension.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/'))) {
        return QStringLiteral("application/octet-stream");
    }
    // Only the last extension counts: "x.tar.gz" is looked up as ".gz".
    return types.value(path.mid(dot).toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace tembrel
