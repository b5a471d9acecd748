#pragma once

#include "core/engine/queue/transfer_row.h"
#include "core/widgets/keyed_list_model.h"
#include "i18n/translations.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace tembrel {

// The lines of one expanded row's file tree as the screen lists them: each folder, and after an open one its
// files. Made again from the row's nodes at every rebuild: a node that stays in its place keeps its key without
// it being built again, and a line keeps its values list (texts included) while what it shows stays the same, so
// a tick over a tree of thousands of lines formats only the few lines that moved on.
class FileTreeLines
{
public:
    // The roles of the lines' values, in order.
    static const QList<QByteArray> &roles();

    // A node's key: the row id, its depth and its name (a file's with its folder's name in front), joined by "::".
    static QString keyOf(const QString &rowId, int depth, const QString &name);

    // The rows of the tree of `rowId` over `nodes`, with the folders whose keys are in `expanded` open.
    QList<KeyedRow> update(const QString &rowId, const QList<TransferNode> &nodes, const QSet<QString> &expanded,
                           const Translations &texts);

    // Forgets every line, so that the next update formats all of them (after a language switch).
    void clear() { m_lines.clear(); }

private:
    // What a line shows, apart from its name and depth: equal facts give equal texts.
    struct Facts
    {
        qint64 totalBytes = 0;
        bool complete = false;
        int percent = 0;
        double progress = 0;
        std::optional<std::chrono::seconds> eta;
        bool open = false;

        friend bool operator==(const Facts &, const Facts &) = default;
    };
    struct Line
    {
        QString key;
        QString name;
        int depth = 0;
        bool isFolder = false;
        Facts facts;
        QVariantList values;
    };
    class Pass;

    static Facts factsOf(const TransferNode &node, bool open);
    static QVariantList valuesOf(const Line &line, const Line *before, const Translations &texts);
    void append(Pass &pass, int depth, const QList<TransferNode> &nodes, const QString &parentPath) const;

    QList<Line> m_lines;
};

} // namespace tembrel
