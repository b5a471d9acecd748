#pragma once

#include <QByteArray>
#include <QString>

class QObject;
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

    const QString &name() const { return _name; }
    QQmlEngine *engine() const { return _engine; }
    QQuickWindow *view() const { return _view; }
    // Publishes the plug-in's channel object where the application looks for it.
    void publishChannel(QObject *channel) const;
    static QByteArray channelProperty(const QString &name);

private:
    QString _name;
    QQmlEngine *_engine;
    QQuickWindow *_view;
};

} // namespace tembrel::host
