#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tembrel::host {

// A message a plug-in may answer instead of the window it was sent to: the result, or nothing to pass it on.
using WindowMessageDelegate = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// What the application receives from a plug-in on its channel: the event's name and its texts (UTF-8).
struct ChannelEvent
{
    std::string name;
    std::vector<std::string> values;
};
using ChannelListener = std::function<void(const ChannelEvent &)>;
// What a plug-in answers when the application calls it on its channel.
using ChannelHandler = std::function<ChannelEvent(const ChannelEvent &call)>;

// What a native plug-in gets to attach itself, under its registration name: the view's window, the messages of
// the top-level window and of the view, and its channel to the application. The application reaches a plug-in
// only by that name.
class PluginRegistrar
{
public:
    PluginRegistrar(std::string name, HWND view) : m_name(std::move(name)), m_view(view) {}
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const std::string &name() const { return m_name; }
    HWND view() const { return m_view; }

    void addWindowMessageDelegate(WindowMessageDelegate delegate) { m_delegates.push_back(std::move(delegate)); }
    // Offers a message to the plug-in's delegates in the order they were added; the first answer wins.
    std::optional<LRESULT> offerWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) const;

    // The plug-in's side of the channel: what it answers to calls, and where its events go.
    void setChannelHandler(ChannelHandler handler) { m_handler = std::move(handler); }
    void sendToApplication(const ChannelEvent &event) const;

    // The application's side of the channel.
    void setApplicationListener(ChannelListener listener) { m_listener = std::move(listener); }
    std::optional<ChannelEvent> callPlugin(const ChannelEvent &call) const;

private:
    std::string m_name;
    HWND m_view;
    std::vector<WindowMessageDelegate> m_delegates;
    ChannelHandler m_handler;
    ChannelListener m_listener;
};

} // namespace tembrel::host
