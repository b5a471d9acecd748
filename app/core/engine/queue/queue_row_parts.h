#pragma once

#include "core/engine/queue/transfer_row.h"
#include "i18n/translations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tembrel {

// One file as the queue sees it. Paths use "/" or "\" as separators.
struct FileRec
{
    QString path;
    qint64 size = 0;
    qint64 done = 0;
    std::optional<double> bytesPerSecond;
};

// A speed as rows and nodes show it: only when above zero.
std::optional<double> shownSpeed(std::optional<double> bytesPerSecond);

// What a file is listed as: its relative path, unless that is absent or blank, then its own name.
QString listedPath(const std::optional<QString> &relativePath, const QString &fileName);

// The alias, or the first 12 characters of the fingerprint, or twelve zeros without either.
QString aliasFor(const QString &alias, const QString &fingerprint);

// The single top folder or file of a transfer, or its number of items ("3 elementos") from `texts`.
QString sessionLabel(const QStringList &names, const Translations &texts);

// The two-level file tree: top folders in code-unit order with their files below, then the loose files in order.
QList<TransferNode> buildNodes(const QList<FileRec> &records);

} // namespace tembrel
