#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

namespace tembrel::host {

class Engine;

// The engine's view: a child window of its own class. A frame is drawn into the view's back buffer on the
// window's thread, whether or not the window is visible, and painting only presents the last frame; the
// callbacks waiting for the next frame run right after it is drawn.
class EngineView
{
public:
    // Null when the window cannot be created. The view is a child of the message-only window until its host
    // parents it.
    static std::unique_ptr<EngineView> create(int width, int height, Engine *engine);
    ~EngineView();
    EngineView(const EngineView &) = delete;
    EngineView &operator=(const EngineView &) = delete;

    HWND handle() const { return _window; }
    // Draws a new frame soon; requests made before it is drawn share it.
    void forceRedraw();
    void addNextFrameCallback(std::function<void()> callback) { _nextFrameCallbacks.push_back(std::move(callback)); }

    // The message that asks the view for a frame (posted to the view's window).
    static constexpr UINT kFrameMessage = WM_APP + 1;

private:
    explicit EngineView(Engine *engine) : _engine(engine) {}
    static void registerViewClass();
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void drawFrame();
    void present(HDC target) const;
    void releaseBackBuffer();

    Engine *_engine;
    HWND _window = nullptr;
    bool _framePending = false;
    HDC _backBuffer = nullptr;
    HBITMAP _backBitmap = nullptr;
    HGDIOBJ _previousBitmap = nullptr;
    SIZE _backBufferSize{};
    std::vector<std::function<void()>> _nextFrameCallbacks;
};

} // namespace tembrel::host
