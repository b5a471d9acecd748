#pragma once

#include "features/send/send_feedback.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace tembrel {

// Notices as the shared top pill and the PIN prompt as the shared text dialog, over the content of the window
// the send screen was shown in, which is still there when the screen has gone. Nothing is shown before a screen
// attached, or once the window has gone.
class QuickSendFeedback : public SendFeedback
{
public:
    void attach(QQuickItem *page) override;
    void showNotice(const SendNotice &notice) override;
    QCoro::Task<std::optional<QString>> askPin(QString peerName, bool refused) override;

private:
    QQuickItem *host();

    QPointer<QQuickItem> _page;
    QPointer<QQuickWindow> _window;
};

} // namespace tembrel
