/*
 * Makes a plug-in's channel reachable through a property of the engine, which holds a bare pointer
 * to an object the registrar owns.
 */
#include "host/engine/plugin_registrar.h"

#include "app/app_entry.h"

#include <QQmlEngine>

namespace tembrel::host {

PluginRegistrar::~PluginRegistrar()
{
    if (m_channel)
        m_engine->setProperty(channelProperty(m_name).constData(), QVariant());
}

void PluginRegistrar::publishChannel(std::unique_ptr<QObject> channel)
{
    m_engine->setProperty(channelProperty(m_name).constData(), QVariant::fromValue(channel.get()));
    // The property is switched first, since this assignment destroys the previous channel.
    m_channel = std::move(channel);
}

QByteArray PluginRegistrar::channelProperty(const QString &name)
{
    return QByteArray(TEMBREL_PLUGIN_PROPERTY_PREFIX) + name.toUtf8();
}

} // namespace tembrel::host
