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
        : _name(std::move(name)), _engine(engine), _view(view)
    {
    }
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;
    // Withdraws the channel and destroys it, while the engine and the view still exist.
    ~PluginRegistrar();

    const QString &name() const { return _name; }
    QQmlEngine *engine() const { return _engine; }
    QQuickWindow *view() const { return _view; }
    // Publishes the plug-in's channel object where the application looks for it. The registrar keeps it; a
    // channel published again replaces the one before.
    void publishChannel(std::unique_ptr<QObject> channel);
    QObject *channel() const { return _channel.get(); }
    static QByteArray channelProperty(const QString &name);

private:
    QString _name;
    QQmlEngine *_engine;
    QQuickWindow *_view;
    std::unique_ptr<QObject> _channel;
};

} // namespace tembrel::host
