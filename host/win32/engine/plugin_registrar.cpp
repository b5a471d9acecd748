/*
 * Routes window messages and channel traffic between a plug-in's registered callbacks and the
 * application's listener, synchronously and without queuing.
 */
#include "host/win32/engine/plugin_registrar.h"

namespace tembrel::host {

std::optional<LRESULT> PluginRegistrar::offerWindowMessage(HWND window, UINT message, WPARAM wparam,
                                                           LPARAM lparam) const
{
    for (const WindowMessageDelegate &delegate : m_delegates) {
        // Tests whether an answer is present, not its value, so a result of 0 also stops the loop.
        if (const std::optional<LRESULT> result = delegate(window, message, wparam, lparam))
            return result;
    }
    return std::nullopt;
}

void PluginRegistrar::sendToApplication(const ChannelEvent &event) const
{
    // Without a listener the event is dropped, not kept for later.
    if (m_listener)
        m_listener(event);
}

std::optional<ChannelEvent> PluginRegistrar::callPlugin(const ChannelEvent &call) const
{
    if (!m_handler)
        return std::nullopt;
    return m_handler(call);
}

} // namespace tembrel::host
