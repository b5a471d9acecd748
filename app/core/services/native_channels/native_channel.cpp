/*
 * Finds a native channel object through a property of the engine, named by the plug-in prefix
 * followed by the registration name.
 */
#include "core/services/native_channels/native_channel.h"

#include <QByteArray>
#include <QVariant>

namespace tembrel {

QObject *findNativeChannel(const QObject *engine, const char *registrationName)
{
    if (engine == nullptr)
        return nullptr;
    const QByteArray property = QByteArray(TEMBREL_PLUGIN_PROPERTY_PREFIX) + registrationName;
    // An unset property gives an invalid QVariant, which converts to a null pointer.
    return engine->property(property.constData()).value<QObject *>();
}

} // namespace tembrel
