#pragma once

#include "core/routing/app_router.h"
#include "core/routing/location.h"
#include "core/widgets/notice_board.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tembrel {

class ProviderContainer;

// What the page factory hands to a screen's view model: the providers, the router and the location shown.
struct PageContext
{
    ProviderContainer *container = nullptr;
    std::shared_ptr<AppRouter> router;
    Location location;
    quint64 entryKey = 0; // the router entry the page shows (RouterEntry::key); 0 for none
};

// The base of every screen's view model: the moves a screen makes, what it tells and asks the user (through the
// notice board, drawn at the root of the window), and the guarded start of its actions.
class PageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)
    // How far from the window's top the page's own bar reaches, which its pills keep clear of; set by the page.
    Q_PROPERTY(qreal pillTopInset READ pillTopInset WRITE setPillTopInset NOTIFY pillTopInsetChanged)
    // Where the page's view asks its own questions (the text dialog).
    Q_PROPERTY(tembrel::NoticeBoard *notices READ noticeBoard CONSTANT)

public:
    PageViewModel(PageContext context, QString area, QObject *parent = nullptr);

    bool canPop() const { return m_context.router->canPop(); }
    // Whether the page's entry is still on the router's stack (shown, or under the pages above it). A page that has
    // left lives on for its exit transition; what it would still tell the user is no longer its to say.
    bool onRouterStack() const;
    // Back to the page below, or to the screen's fallback (home unless the screen says otherwise) when this is
    // the only page.
    Q_INVOKABLE void back();
    Q_INVOKABLE void go(const QString &location);
    Q_INVOKABLE void push(const QString &location);
    // The top bar's theme button, one action on every page: light when the stored mode is dark, else dark (from
    // "system" too, whatever the desktop shows).
    Q_INVOKABLE void toggleTheme();

    qreal pillTopInset() const { return m_pillTopInset; }
    void setPillTopInset(qreal inset);

    // A pill notice of this screen.
    void notify(const QString &message, Notice::Kind kind = Notice::Kind::neutral, const QString &detail = {});
    // A short notice in the application's snack bar.
    void showSnackBar(const QString &text);
    NoticeBoard *noticeBoard() const { return m_notices.get(); }

Q_SIGNALS:
    void canPopChanged();
    void pillTopInsetChanged();

protected:
    ProviderContainer &container() const { return *m_context.container; }
    AppRouter &router() const { return *m_context.router; }
    const Location &location() const { return m_context.location; }
    // Starts an action of the screen: a failure is logged under the screen's area and never ends the process.
    void run(QCoro::Task<> action) const;
    NoticeBoard &notices() const { return *m_notices; }
    // Where back() leads when there is no page below.
    void setBackFallback(QString path) { m_backFallback = std::move(path); }

private:
    PageContext m_context;
    QString m_area;
    std::shared_ptr<NoticeBoard> m_notices;
    qreal m_pillTopInset = 0;
    QString m_backFallback = routePaths::home;
};

} // namespace tembrel
