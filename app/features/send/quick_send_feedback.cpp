/*
 * Turns send notices and PIN requests into calls on two QML singletons of the Tembrel.Ui module,
 * the pill and the dialogs. attach() remembers the page and its window in guarded pointers, and
 * showNotice() and askPin() both go through host() to find where to draw. The window is held apart
 * from the page, so a send can still find a place to draw once its page is destroyed. Without a
 * window or singleton a notice is dropped and a PIN request ends with no answer.
 */
#include "features/send/quick_send_feedback.h"

#include "core/i18n/locale_settings.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/top_pill_notice.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"

#include <QQmlEngine>

namespace tembrel {
namespace {

// The answer of one text dialog: its `finished` carries the text, or an invalid value when cancelled. A dialog
// destroyed first counts as cancelled.
class DialogAnswer : public QObject
{
    Q_OBJECT

public:
    explicit DialogAnswer(QObject &dialog)
    {
        // String-based because the dialog is known here only as a QObject, so its finished signal
        // has to be looked up by name at run time.
        connect(&dialog, SIGNAL(finished(QVariant)), this, SLOT(onFinished(QVariant)));
        connect(&dialog, &QObject::destroyed, this, [this] { _answer.complete(std::nullopt); });
    }
    QCoro::Task<std::optional<QString>> answer() const { return _answer.future(); }

private Q_SLOTS:
    void onFinished(const QVariant &result)
    {
        // Empty text in a valid value remains an answer, so the caller can tell it from a
        // cancelled dialog.
        _answer.complete(result.isValid() && !result.isNull() ? std::optional<QString>(result.toString())
                                                              : std::nullopt);
    }

private:
    Completer<std::optional<QString>> _answer;
};

// The item serves only to reach its QML engine; an item without one gives null.
template <typename T> T *singleton(QQuickItem *item, const char *name)
{
    QQmlEngine *engine = qmlEngine(item);
    if (engine == nullptr)
        return nullptr;
    return engine->singletonInstance<T *>(qmlTypeId("Tembrel.Ui", 1, 0, name));
}

} // namespace

void QuickSendFeedback::attach(QQuickItem *page)
{
    _page = page;
    if (page != nullptr && page->window() != nullptr)
        _window = page->window();
}

QQuickItem *QuickSendFeedback::host()
{
    // Looked up again on each call, because a page attached before it entered a window gets one
    // only later.
    if (_page && _page->window() != nullptr)
        _window = _page->window();
    return _window ? _window->contentItem() : nullptr;
}

void QuickSendFeedback::showNotice(const SendNotice &notice)
{
    QQuickItem *item = host();
    if (item == nullptr)
        return;
    auto *pill = singleton<TopPillNotice>(_page ? _page.data() : item, "TopPillNotice");
    if (pill == nullptr)
        return;
    QVariantMap options{{QStringLiteral("error"), notice.error}};
    if (!notice.detail.isEmpty())
        options.insert(QStringLiteral("detail"), notice.detail);
    // Below the screen's top bar while it is shown: over the bar, the pill would crowd or cover its title.
    const auto *bar = _page ? _page->findChild<QQuickItem *>(QStringLiteral("sendTopBar")) : nullptr;
    // The inset is the bar's lower edge in scene coordinates: an unscaled bar 56 high at y 24
    // gives 80.
    if (bar != nullptr && bar->isVisible())
        options.insert(QStringLiteral("topInset"), bar->mapToScene(QPointF(0, bar->height())).y());
    pill->show(item, notice.message, notice.success, options);
}

QCoro::Task<std::optional<QString>> QuickSendFeedback::askPin(QString peerName, bool refused)
{
    QQuickItem *item = host();
    auto *dialogs = item ? singleton<Dialogs>(_page ? _page.data() : item, "Dialogs") : nullptr;
    if (dialogs == nullptr)
        co_return std::nullopt;
    QVariantMap options{
        {QStringLiteral("title"), t().send.pin_title(peerName)},
        {QStringLiteral("hint"), t().send.pin_hint},
        {QStringLiteral("confirmLabel"), t().common.ok},
        {QStringLiteral("inputMethodHints"), int(Qt::ImhDigitsOnly)},
        {QStringLiteral("obscureText"), true},
    };
    if (refused)
        options.insert(QStringLiteral("errorText"), t().send.pin_wrong);
    QObject *dialog = dialogs->showTextInputDialog(item, options);
    if (dialog == nullptr)
        co_return std::nullopt;
    // Lives in the coroutine's frame, so its connections last until the dialog has answered or is
    // destroyed.
    DialogAnswer answer(*dialog);
    co_return co_await answer.answer();
}

} // namespace tembrel

#include "quick_send_feedback.moc"
