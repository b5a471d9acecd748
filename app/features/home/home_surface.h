#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tembrel {

// What the home screen's actions need from the window the page is in: the address dialog and the pill notices.
// The real one works over the page item; tests hand in their own.
class HomeSurface
{
public:
    enum class Notice { neutral, success, error };

    virtual ~HomeSurface() = default;

    // Whether the page is still shown; nothing is shown through a surface whose page is gone.
    virtual bool isShown() const = 0;
    // The add-peer dialog starting at `prefill`: the trimmed text when confirmed (possibly empty), none when
    // cancelled or dismissed.
    virtual QCoro::Task<std::optional<QString>> askPeerAddress(QString prefill) = 0;
    virtual void showNotice(const QString &message, Notice kind) = 0;
};

} // namespace tembrel
