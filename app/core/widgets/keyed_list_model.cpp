#include "core/widgets/keyed_list_model.h"

#include <QSet>

#include <algorithm>

namespace tembrel {

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const KeyedRow &row = m_rows[index.row()];
    if (role == kIdRole)
        return row.id;
    const qsizetype value = role - kFirstValueRole;
    if (value < 0 || value >= row.values.size())
        return {};
    return row.values[value];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    QHash<int, QByteArray> names{{kIdRole, QByteArrayLiteral("rowId")}};
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(kFirstValueRole + static_cast<int>(i), m_roles[i]);
    return names;
}

void KeyedListModel::setRows(QList<KeyedRow> rows)
{
    // Most updates of a long list are a refresh of the same rows: only their values can differ.
    if (sameIds(rows)) {
        updateValues(std::move(rows));
        return;
    }
    QList<KeyedRow> next = uniqueRows(std::move(rows));
    QHash<QString, qsizetype> wanted;
    wanted.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        wanted.insert(next[i].id, i);
    removeMissing(wanted);
    placeInOrder(next);
    updateValues(std::move(next));
}

bool KeyedListModel::sameIds(const QList<KeyedRow> &rows) const
{
    return std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), m_rows.cend(),
                      [](const KeyedRow &a, const KeyedRow &b) { return a.id == b.id; });
}

// Resizing a list shared with the caller would copy it; most rows come with every value.
void KeyedListModel::fitValues(KeyedRow &row) const
{
    if (row.values.size() != m_roles.size())
        row.values.resize(m_roles.size());
}

QList<KeyedRow> KeyedListModel::uniqueRows(QList<KeyedRow> rows) const
{
    QSet<QString> seen;
    seen.reserve(rows.size());
    QList<KeyedRow> unique;
    unique.reserve(rows.size());
    for (KeyedRow &row : rows) {
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        fitValues(row);
        unique.append(std::move(row));
    }
    return unique;
}

// Runs of rows whose ids are gone, from the end, so the indices still to visit stay valid.
void KeyedListModel::removeMissing(const QHash<QString, qsizetype> &wanted)
{
    qsizetype last = m_rows.size() - 1;
    while (last >= 0) {
        if (wanted.contains(m_rows[last].id)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wanted.contains(m_rows[first - 1].id))
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

// Every remaining row is wanted; position by position, the wanted row is moved up from further down, or a run of
// new rows is inserted.
void KeyedListModel::placeInOrder(const QList<KeyedRow> &next)
{
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const KeyedRow &row : m_rows)
        present.insert(row.id);

    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString &id = next[i].id;
        if (i < m_rows.size() && m_rows[i].id == id)
            continue;
        if (present.contains(id)) {
            qsizetype from = i + 1;
            while (m_rows[from].id != id)
                ++from;
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(i));
            m_rows.move(from, i);
            endMoveRows();
            continue;
        }
        qsizetype end = i + 1;
        while (end < next.size() && !present.contains(next[end].id))
            ++end;
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
        for (qsizetype k = i; k < end; ++k)
            m_rows.insert(k, next[k]);
        endInsertRows();
        i = end - 1;
    }
}

void KeyedListModel::updateValues(QList<KeyedRow> next)
{
    for (qsizetype i = 0; i < next.size(); ++i) {
        KeyedRow &row = m_rows[i];
        // Values handed on unchanged from the last update are the very same list.
        if (row.values.isSharedWith(next[i].values))
            continue;
        fitValues(next[i]);
        QList<int> changed;
        for (qsizetype r = 0; r < m_roles.size(); ++r) {
            if (row.values[r] != next[i].values[r])
                changed.append(kFirstValueRole + static_cast<int>(r));
        }
        if (changed.isEmpty())
            continue;
        row.values = std::move(next[i].values);
        const QModelIndex at = index(static_cast<int>(i));
        Q_EMIT dataChanged(at, at, changed);
    }
}

} // namespace tembrel
