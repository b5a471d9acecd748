#include "features/queue/file_tree_lines.h"

#include "core/utils/formatters.h"
#include "features/queue/queue_texts.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace tembrel {

namespace {

constexpr RoleNames kLineRoles{"name",     "depth",       "isFolder", "expanded", "complete",
                               "sizeText", "percentText", "progress", "etaText"};

QString percentText(int percent)
{
    return QString::number(percent) + u'%';
}

QString sizeText(qint64 totalBytes)
{
    return totalBytes >= 1 ? formatBytes(totalBytes) : QString();
}

} // namespace

// One walk over a row's nodes in the order of their lines, beside the lines of the walk before. While every node
// so far stood where it stood then, the line in the same place is the node's own; after the first that did not,
// the earlier lines are found by key.
class FileTreeLines::Pass
{
public:
    Pass(const QString &rowId, const QSet<QString> &expanded, const Translations &texts, const QList<Line> &before)
        : rowId(rowId), expanded(expanded), texts(texts), m_before(before)
    {
        lines.reserve(before.size());
    }

    const Line *inPlace(int depth, const TransferNode &node)
    {
        if (m_aligned && m_next < m_before.size()) {
            const Line &line = m_before[m_next];
            if (line.depth == depth && line.isFolder == node.isFolder && line.name == node.name) {
                ++m_next;
                return &line;
            }
        }
        m_aligned = false;
        return nullptr;
    }

    // A key no line of this walk holds yet: two files of one name in one place (picked from different folders)
    // are two lines. Walks that keep every line in place never get here, so they build no set of keys.
    QString claim(const QString &key)
    {
        if (!m_claimedReady) {
            m_claimed.reserve(m_before.size());
            for (const Line &line : lines)
                m_claimed.insert(line.key);
            m_claimedReady = true;
        }
        QString unique = key;
        for (int n = 2; m_claimed.contains(unique); ++n)
            unique = key + u'#' + QString::number(n);
        m_claimed.insert(unique);
        return unique;
    }

    const Line *byKey(const QString &key)
    {
        if (m_index.isEmpty() && !m_before.isEmpty()) {
            m_index.reserve(m_before.size());
            for (qsizetype i = 0; i < m_before.size(); ++i)
                m_index.insert(m_before[i].key, i);
        }
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_before[*it];
    }

    const QString &rowId;
    const QSet<QString> &expanded;
    const Translations &texts;
    QList<Line> lines;

private:
    const QList<Line> &m_before;
    qsizetype m_next = 0;
    bool m_aligned = true;
    QHash<QString, qsizetype> m_index;
    QSet<QString> m_claimed;
    bool m_claimedReady = false;
};

const QList<QByteArray> &FileTreeLines::roles()
{
    static const QList<QByteArray> names = kLineRoles.list();
    return names;
}

QString FileTreeLines::keyOf(const QString &rowId, int depth, const QString &name)
{
    return rowId + QStringLiteral("::") + QString::number(depth) + QStringLiteral("::") + name;
}

QList<KeyedRow> FileTreeLines::update(const QString &rowId, const QList<TransferNode> &nodes,
                                      const QSet<QString> &expanded, const Translations &texts)
{
    Pass pass(rowId, expanded, texts, m_lines);
    append(pass, 0, nodes, QString());
    m_lines = std::move(pass.lines);
    QList<KeyedRow> rows;
    rows.reserve(m_lines.size());
    for (const Line &line : m_lines)
        rows.append(KeyedRow{line.key, line.values});
    return rows;
}

void FileTreeLines::append(Pass &pass, int depth, const QList<TransferNode> &nodes, const QString &parentPath) const
{
    for (const TransferNode &node : nodes) {
        const Line *before = pass.inPlace(depth, node);
        Line line{before ? before->key
                         : pass.claim(keyOf(pass.rowId, depth, node.isFolder ? node.name : parentPath + node.name)),
                  node.name,
                  depth,
                  node.isFolder,
                  {},
                  {}};
        if (!before) {
            before = pass.byKey(line.key);
            if (before && (before->depth != depth || before->isFolder != node.isFolder || before->name != node.name))
                before = nullptr;
        }
        const bool open = node.isFolder && pass.expanded.contains(line.key);
        line.facts = factsOf(node, open);
        line.values = valuesOf(line, before, pass.texts);
        pass.lines.append(std::move(line));
        if (open)
            append(pass, depth + 1, node.children, node.name + u'/');
    }
}

FileTreeLines::Facts FileTreeLines::factsOf(const TransferNode &node, bool open)
{
    const bool complete = node.totalBytes < 1 || node.doneBytes >= node.totalBytes;
    const double progress = node.progress();
    return Facts{.totalBytes = node.totalBytes,
                 .complete = complete,
                 .percent = complete ? 100 : static_cast<int>(std::round(progress * 100)),
                 .progress = progress,
                 .eta = complete ? std::nullopt : node.eta(),
                 .open = open};
}

// A line's values: those of the line before where its facts are the same, the very same list when all are.
QVariantList FileTreeLines::valuesOf(const Line &line, const Line *before, const Translations &texts)
{
    const Facts &now = line.facts;
    if (!before)
        return {line.name,
                line.depth,
                line.isFolder,
                now.open,
                now.complete,
                sizeText(now.totalBytes),
                percentText(now.percent),
                now.progress,
                remainingText(now.eta, texts)};
    const Facts &was = before->facts;
    QVariantList values = before->values;
    if (now == was)
        return values;
    if (now.open != was.open)
        values[kLineRoles.index("expanded")] = now.open;
    if (now.complete != was.complete)
        values[kLineRoles.index("complete")] = now.complete;
    if (now.totalBytes != was.totalBytes)
        values[kLineRoles.index("sizeText")] = sizeText(now.totalBytes);
    if (now.percent != was.percent)
        values[kLineRoles.index("percentText")] = percentText(now.percent);
    if (now.progress != was.progress)
        values[kLineRoles.index("progress")] = now.progress;
    if (now.eta != was.eta)
        values[kLineRoles.index("etaText")] = remainingText(now.eta, texts);
    return values;
}

} // namespace tembrel
