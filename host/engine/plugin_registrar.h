#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace tembrel::host {

// What a native plug-in gets to attach itself: the engine and the view, under its registration name. The
// application reaches a plug-in only by that name (`channelProperty`, a property of the engine).
class PluginRegistrar
{
public:
    PluginRegistrar(QString name, QQmlEngine *engine, QQuickWindow *view)
        : m_name(std::move(name)), m_engine(engine), m_view(view)
    {
    }
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;
    // Withdraws the channel and destroys it, while the engine and the view still exist.
    ~PluginRegistrar();

    const QString &name() const { return m_name; }
    QQmlEngine *engine() const { return m_engine; }
    QQuickWindow *view() const { return m_view; }
    // Publishes the plug-in's channel object where the application looks for it. The registrar keeps it; a
    // channel published again replaces the one before.
    void publishChannel(std::unique_ptr<QObject> channel);
    QObject *channel() const { return m_channel.get(); }
    static QByteArray channelProperty(const QString &name);

private:
    QString m_name;
    QQmlEngine *m_engine;
    QQuickWindow *m_view;
    std::unique_ptr<QObject> m_channel;
};

} // namespace tembrel::host
