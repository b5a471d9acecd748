#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QQuickItem;

namespace tembrel {

// One pill notice: neutral, success or error; an error with a detail opens the error dialog when tapped.
struct SendNotice
{
    QString message;
    bool success = false;
    bool error = false;
    QString detail;

    friend bool operator==(const SendNotice &, const SendNotice &) = default;
};

// Where the send screen and the sends it started talk to the user: notices and the PIN prompt. They appear over
// the application's window, so a send that outlives its screen still reaches the user.
class SendFeedback
{
public:
    virtual ~SendFeedback() = default;
    // A page of the window to show over; the window stays the place after the page is gone.
    virtual void attach(QQuickItem *page) { (void)page; }
    virtual void showNotice(const SendNotice &notice) = 0;
    // The PIN for `peerName` as typed (trimmed), none when the user cancelled or there is no window.
    virtual QCoro::Task<std::optional<QString>> askPin(QString peerName, bool refused) = 0;
};

} // namespace tembrel
