#pragma once

#include "app/app_entry.h"

#include <QObject>
#include <QPointF>
#include <QStringList>

#include <string>
#include <vector>

class QQuickWindow;

namespace tembrel::host {

// The host's side of the engine's view, as the application's channels reach it.
class ViewHostLink
{
public:
    explicit ViewHostLink(const TembrelViewHost &host) : _host(host) {}

    void frameReady() const { _host.frameReady(_host.context); }
    // The plug-in's answer (its name and texts), or nothing when there is no such plug-in.
    bool callPlugin(const char *plugin, const char *name, const std::vector<std::string> &values,
                    std::string &answerName, std::vector<std::string> &answerValues) const;

private:
    TembrelViewHost _host;
};

// The drop receiver's channel: the host's "dropped" event with the paths as signals, at the cursor's position
// in the window (where the drop landed).
class DropChannel : public QObject
{
    Q_OBJECT

public:
    explicit DropChannel(QQuickWindow *window) : _window(window) {}
    void deliver(const std::string &name, const QStringList &values);

Q_SIGNALS:
    void entered();
    void left();
    void dropped(QStringList paths, QPointF position);

private:
    QQuickWindow *_window;
};

// The picker's channel: open() answers in a later turn, with the paths the host's dialog gave, none when the user
// cancelled or the host has no picker.
class PickerChannel : public QObject
{
    Q_OBJECT

public:
    PickerChannel(const ViewHostLink &host, QString plugin) : _host(host), _plugin(std::move(plugin)) {}
    Q_INVOKABLE quint64 open(int kind);

Q_SIGNALS:
    void answered(quint64 request, QStringList paths);

private:
    const ViewHostLink &_host;
    QString _plugin;
    quint64 _lastRequest = 0;
};

} // namespace tembrel::host
