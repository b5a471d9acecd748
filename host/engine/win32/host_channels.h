#pragma once

#include "app/app_entry.h"
#include "host/plugins/drop/drop_plugin.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

class QQuickWindow;

namespace tembrel::host {

// The host's side of the engine's view, as the application's channels reach it.
class ViewHostLink
{
public:
    explicit ViewHostLink(const TembrelViewHost &host) : m_host(host) {}

    void frameReady() const { m_host.frameReady(m_host.context); }
    void viewFailed(const QString &reason) const { m_host.viewFailed(m_host.context, reason.toUtf8().constData()); }
    // The plug-in's answer (its name and texts), or nothing when there is no such plug-in.
    bool callPlugin(const char *plugin, const char *name, const std::vector<std::string> &values,
                    std::string &answerName, std::vector<std::string> &answerValues) const;

private:
    TembrelViewHost m_host;
};

// The drop receiver's channel on Windows. Drags come to the view's own OLE drop target and are reported as on
// Linux: entered and left, and refused while no screen shown takes drops. A shell drop sent to the host's view as
// WM_DROPFILES comes as the host's "dropped" event and lands at the cursor's position in the window.
class DropChannel : public DropReceiver
{
    Q_OBJECT

public:
    explicit DropChannel(QQuickWindow *window);
    void deliver(const std::string &name, const QStringList &values);

private:
    QQuickWindow *m_window;
};

// The picker's channel: open() answers in a later turn, with the paths the host's dialog gave, none when the user
// cancelled or the host has no picker.
class PickerChannel : public QObject
{
    Q_OBJECT

public:
    PickerChannel(const ViewHostLink &host, QString plugin) : m_host(host), m_plugin(std::move(plugin)) {}
    Q_INVOKABLE quint64 open(int kind, const QString &filterLabel, const QStringList &filterPatterns);

Q_SIGNALS:
    void answered(quint64 request, QStringList paths);

private:
    const ViewHostLink &m_host;
    QString m_plugin;
    quint64 m_lastRequest = 0;
};

} // namespace tembrel::host
