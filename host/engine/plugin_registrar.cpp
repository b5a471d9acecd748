#include "host/engine/plugin_registrar.h"

#include "app/app_entry.h"

#include <QQmlEngine>

namespace tembrel::host {

PluginRegistrar::~PluginRegistrar()
{
    if (_channel)
        _engine->setProperty(channelProperty(_name).constData(), QVariant());
}

void PluginRegistrar::publishChannel(std::unique_ptr<QObject> channel)
{
    _engine->setProperty(channelProperty(_name).constData(), QVariant::fromValue(channel.get()));
    _channel = std::move(channel);
}

QByteArray PluginRegistrar::channelProperty(const QString &name)
{
    return QByteArray(TEMBREL_PLUGIN_PROPERTY_PREFIX) + name.toUtf8();
}

} // namespace tembrel::host
