#pragma once

#include "app/app_entry.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace tembrel::test {

// Channels with the host's signatures, published under the host's names on an object that stands in for the
// engine, as a test of a screen would publish them.
class FakePickerChannel : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE quint64 open(int kind, const QString &filterLabel, const QStringList &filterPatterns)
    {
        kinds.append(kind);
        filters.append({filterLabel, filterPatterns});
        return ++lastRequest;
    }
    void answer(quint64 request, const QStringList &paths) { Q_EMIT answered(request, paths); }

    QList<int> kinds;
    QList<std::pair<QString, QStringList>> filters; // label and patterns of each request
    quint64 lastRequest = 40;

Q_SIGNALS:
    void answered(quint64 request, const QStringList &paths);
};

class FakeDropChannel : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void entered();
    void left();
    void dropped(const QStringList &paths, const QPointF &position);
};

struct FakeEngine
{
    FakeEngine()
    {
        picker->setParent(&channels);
        drop->setParent(&channels);
        engine.setProperty(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_PICKER_PLUGIN_NAME, QVariant::fromValue(picker));
        engine.setProperty(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_DROP_PLUGIN_NAME, QVariant::fromValue(drop));
    }
    QObject engine;
    QObject channels; // owns both, so that a test can destroy one
    FakePickerChannel *picker = new FakePickerChannel;
    FakeDropChannel *drop = new FakeDropChannel;
};

} // namespace tembrel::test
