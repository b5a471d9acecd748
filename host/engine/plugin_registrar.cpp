#include "host/engine/plugin_registrar.h"

#include <QQmlEngine>

namespace tembrel::host {

void PluginRegistrar::publishChannel(QObject *channel) const
{
    _engine->setProperty(channelProperty(_name).constData(), QVariant::fromValue(channel));
}

QByteArray PluginRegistrar::channelProperty(const QString &name)
{
    return QByteArrayLiteral("tembrel.plugin.") + name.toUtf8();
}

} // namespace tembrel::host
