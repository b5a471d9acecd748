// Qt served by a message loop that is not its own, as the host serves it (GetMessageW and DispatchMessageW, run
// under Wine): Qt's posted events come in their place in the thread's queue, not after whatever was queued behind
// them.
#include "host/engine/win32/posted_events_pump.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tembrel::host {
namespace {

constexpr UINT kLaterMessage = WM_APP + 7;
// The loop ends at the later message; anything else the thread's queue holds is far fewer messages than this.
constexpr int kMessageLimit = 10000;

class HostLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override { DestroyWindow(m_window); }

    // Dispatches the thread's messages as the host's loop does, until the later message comes (it is noted, not
    // dispatched).
    void runUntilLaterMessage()
    {
        MSG message;
        for (int handled = 0; handled < kMessageLimit && GetMessageW(&message, nullptr, 0, 0) > 0; ++handled) {
            if (message.hwnd == m_window && message.message == kLaterMessage) {
                m_order->push_back("later message");
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ADD_FAILURE() << "the later message never came";
    }

    HWND m_window = nullptr;
    // Shared with the calls: one that comes only after its test (a failure) must not outlive what it writes.
    std::shared_ptr<std::vector<std::string>> m_order = std::make_shared<std::vector<std::string>>();
};

TEST_F(HostLoop, AQueuedCallRunsBeforeAMessageQueuedAfterIt)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [order = m_order] { order->push_back("queued call"); }, Qt::QueuedConnection);
    ASSERT_TRUE(PostMessageW(m_window, kLaterMessage, 0, 0));
    runUntilLaterMessage();
    EXPECT_EQ(*m_order, (std::vector<std::string>{"queued call", "later message"}));
}

// A queued call that queues the next one, as a chain of coroutine steps does: each step comes in its place too.
TEST_F(HostLoop, ACallQueuedByAQueuedCallRunsBeforeAMessageQueuedAfterIt)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [order = m_order, window = m_window] {
            order->push_back("first call");
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [order] { order->push_back("second call"); }, Qt::QueuedConnection);
            PostMessageW(window, kLaterMessage, 0, 0);
        },
        Qt::QueuedConnection);
    runUntilLaterMessage();
    EXPECT_EQ(*m_order, (std::vector<std::string>{"first call", "second call", "later message"}));
}

// Painting that waits in the queue keeps its place before posted events, as Qt has it (the system would hand the
// wake-up message out first).
TEST_F(HostLoop, PaintingWaitingInTheQueueComesBeforeAQueuedCall)
{
    static std::vector<std::string> *painted = nullptr;
    const auto windowProcedure = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_PAINT)
            return DefWindowProcW(window, message, wParam, lParam);
        PAINTSTRUCT area;
        BeginPaint(window, &area);
        EndPaint(window, &area);
        if (painted != nullptr)
            painted->push_back("painted");
        return 0;
    };
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TembrelPaintProbe";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND shown = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(shown, nullptr);
    painted = m_order.get();
    InvalidateRect(shown, nullptr, FALSE);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [order = m_order, window = m_window] {
            order->push_back("queued call");
            PostMessageW(window, kLaterMessage, 0, 0);
        },
        Qt::QueuedConnection);
    runUntilLaterMessage();
    painted = nullptr;
    DestroyWindow(shown);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    ASSERT_FALSE(m_order->empty());
    EXPECT_EQ(m_order->front(), "painted");
    EXPECT_EQ(m_order->back(), "later message");
}

} // namespace
} // namespace tembrel::host

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    tembrel::host::deliverPostedEventsOnWakeUp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
