#pragma once

#include "app/app_entry.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tembrel::host {

class Engine;
class PluginRegistrar;

// The engine's view: a child window of its own class. When the application brings its own engine (the view
// interface of app/app_entry.h), that engine shows the root in a child window of this one, which the view keeps
// at its own size, and tells when a frame is ready. Otherwise a frame is drawn into the view's back buffer on the
// window's thread, whether or not the window is visible, and painting only presents the last frame. Either way
// the callbacks waiting for the next frame run right after it.
class EngineView
{
public:
    // Null when the window or the application's view cannot be created; the reason is written to standard error
    // then. The view is a child of the message-only window until its host parents it.
    static std::unique_ptr<EngineView> create(int width, int height, Engine *engine);
    ~EngineView();
    EngineView(const EngineView &) = delete;
    EngineView &operator=(const EngineView &) = delete;

    HWND handle() const { return m_window; }
    // Draws a new frame soon; requests made before it is drawn share it.
    void forceRedraw();
    void addNextFrameCallback(std::function<void()> callback) { m_nextFrameCallbacks.push_back(std::move(callback)); }
    void reloadFonts();
    // Joins a plug-in's channel to the application's engine: its events reach the application, which finds the
    // channel by the plug-in's name.
    void connectPlugin(PluginRegistrar &registrar);

    // The message that asks the view for a frame (posted to the view's window).
    static constexpr UINT kFrameMessage = WM_APP + 1;

private:
    explicit EngineView(Engine *engine) : m_engine(engine) {}
    static void registerViewClass();
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void drawFrame();
    void runFrameCallbacks();
    void present(HDC target) const;
    void releaseBackBuffer();
    static void frameReady(void *context);
    static void viewFailed(void *context, const char *reason);
    static void callPlugin(void *context, const char *plugin, const char *name, int count, const char *const *values,
                           TembrelPluginAnswer answer, void *answerContext);

    Engine *m_engine;
    HWND m_window = nullptr;
    TembrelViewHost m_host{};
    TembrelView *m_appView = nullptr; // the application's own view, when its engine draws
    std::string m_failure;            // why the application's view could not be created
    bool m_framePending = false;
    HDC m_backBuffer = nullptr;
    HBITMAP m_backBitmap = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    SIZE m_backBufferSize{};
    std::vector<std::function<void()>> m_nextFrameCallbacks;
};

} // namespace tembrel::host
