#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <string_view>

namespace tembrel {

// The roles of a list, declared once: their names in the order of a row's values. index() finds the place of a
// role's value in a row when compiling, so a name that is no role does not build.
template <std::size_t N> struct RoleNames
{
    std::string_view names[N];

    consteval qsizetype index(std::string_view name) const
    {
        for (std::size_t at = 0; at < N; ++at) {
            if (names[at] == name)
                return static_cast<qsizetype>(at);
        }
        throw "no such role"; // not a constant expression: the call does not compile
    }
    QList<QByteArray> list() const
    {
        QList<QByteArray> roles;
        for (const std::string_view name : names)
            roles.append(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        return roles;
    }
};
template <typename... Names> RoleNames(Names...) -> RoleNames<sizeof...(Names)>;

// One row of a keyed list: an id that stays the same for as long as the row stands for the same thing, and one
// value per role, in the order the model's roles were declared.
struct KeyedRow
{
    QString id;
    QVariantList values;
};

// The list model every screen's lists go through. Each update hands it the whole new row list; it compares
// by id and tells views only what changed: rows removed, rows inserted, rows moved, and dataChanged for exactly
// the roles whose values differ. It never resets, so a view keeps its delegates, their state (a press, an
// open menu, an animation) and its scroll position across updates.
//
// Use: a view model declares its roles once and feeds rows built from its state.
//
//   constexpr RoleNames kQueueRoles{"label", "progress"};
//   class QueueListModel : public KeyedListModel
//   {
//   public:
//       explicit QueueListModel(QObject *parent = nullptr) : KeyedListModel(kQueueRoles.list(), parent) {}
//       void show(const QList<TransferRow> &rows)
//       {
//           QList<KeyedRow> keyed;
//           for (const TransferRow &row : rows)
//               keyed.append({row.id, {row.label, row.progress}});
//           setRows(std::move(keyed));
//       }
//   };
//
// QML delegates read the roles by name ("label", "progress") and the id as "rowId"; C++ finds a value's place with
// kQueueRoles.index("progress"). Ids must be unique
// within one list: a later row with an id already given is dropped. A row with fewer values than roles reads
// as undefined for the missing ones. The values of a role must be comparable
// QVariants (types with operator==), since unchanged values are what keeps dataChanged quiet. Reordering costs up to
// one move per row and a linear search for each, so it suits lists of up to a few hundred rows; an update that
// keeps every id in place costs one pass, and a row handed the very values list it holds now is not compared,
// so long lists that mostly stay the same are cheap to refresh.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    static constexpr int kIdRole = Qt::UserRole;
    static constexpr int kFirstValueRole = Qt::UserRole + 1;

    // `roles` names the values of every row, in order: the first is kFirstValueRole, the next one more.
    explicit KeyedListModel(QList<QByteArray> roles, QObject *parent = nullptr);

    // Brings the model to `rows` through removes, moves, inserts and dataChanged.
    void setRows(QList<KeyedRow> rows);
    const QList<KeyedRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool sameIds(const QList<KeyedRow> &rows) const;
    void fitValues(KeyedRow &row) const;
    QList<KeyedRow> uniqueRows(QList<KeyedRow> rows) const;
    void removeMissing(const QHash<QString, qsizetype> &wanted);
    void placeInOrder(const QList<KeyedRow> &next);
    void updateValues(QList<KeyedRow> next);

    QList<QByteArray> m_roles;
    QList<KeyedRow> m_rows;
};

} // namespace tembrel
