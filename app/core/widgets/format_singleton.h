#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The formatters for QML views. Relative times and localised sizes use the table the screens show (the one
// `Tr` follows); a binding that must follow a language switch also reads `Tr.locale`.
class Format : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Unit { Mbps, MbPerSec, GbPerSec };
    Q_ENUM(Unit)

    using QObject::QObject;

    Q_INVOKABLE QString bytes(qint64 count) const;
    Q_INVOKABLE QString bytesLocalised(qint64 count) const;
    // An undefined or null speed counts as none.
    Q_INVOKABLE QString speed(const QVariant &bytesPerSecond, Unit unit) const;
    Q_INVOKABLE QString relativeTime(qint64 ageMs) const;
};

} // namespace tembrel
