#pragma once

#include "features/home/home_surface.h"

#include <QPointer>
#include <QQuickItem>

namespace tembrel {

// The home surface over the page item: the shared text input dialog and the top pill notice.
class QuickHomeSurface final : public HomeSurface
{
public:
    explicit QuickHomeSurface(QQuickItem *page) : _page(page) {}

    bool isShown() const override;
    QCoro::Task<std::optional<QString>> askPeerAddress(QString prefill) override;
    void showNotice(const QString &message, Notice kind) override;

private:
    QPointer<QQuickItem> _page;
};

} // namespace tembrel
