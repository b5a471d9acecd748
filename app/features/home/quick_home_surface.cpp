/*
 * Shows the home screen's dialog and notices through QML singletons found in the engine of the
 * page. The page is held weakly and checked before use. For the dialog, a small helper object
 * turns its finished signal, or its destruction, into a future that the coroutine waits for.
 */
#include "features/home/quick_home_surface.h"

#include "core/i18n/locale_settings.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/top_pill_notice.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"
#include "platform/log/log.h"

#include <QQmlEngine>

namespace tembrel {

namespace {

template <typename T> T *uiSingleton(QQuickItem *context, const char *name)
{
    QQmlEngine *engine = qmlEngine(context);
    if (engine == nullptr)
        return nullptr;
    // qmlTypeId() returns a negative number when the type is not registered. That case and a
    // singleton that cannot be obtained both end in null and a log line, so callers need only a
    // null check.
    const int type = qmlTypeId("Tembrel.Ui", 1, 0, name);
    T *instance = type < 0 ? nullptr : engine->singletonInstance<T *>(type);
    if (instance == nullptr)
        logLine(QStringLiteral("home"), QStringLiteral("no %1 in the page's engine").arg(QLatin1String(name)));
    return instance;
}

} // namespace

// Completes with the dialog's answer once; a dialog that goes away without one counts as dismissed.
class DialogAnswer : public QObject
{
    Q_OBJECT

public:
    // Being a child of the dialog, the helper is deleted along with it and needs no other owner.
    explicit DialogAnswer(QObject *dialog) : QObject(dialog)
    {
        // The dialog is known here only as a QObject, so its signal is connected by name. The
        // signature is checked at run time, not by the compiler, and must match the one the dialog
        // declares.
        connect(dialog, SIGNAL(finished(QVariant)), this, SLOT(deliver(QVariant)));
    }
    // An invalid QVariant stands for "no answer", and askPeerAddress() turns it into nullopt.
    ~DialogAnswer() override { answer.complete(QVariant()); }

    Completer<QVariant> answer;

private Q_SLOTS:
    void deliver(const QVariant &result) { answer.complete(result); }
};

bool QuickHomeSurface::isShown() const
{
    // The QPointer is null once the page is destroyed; a page that still exists but has left its
    // window does not count as shown either.
    return _page && _page->window() != nullptr;
}

QCoro::Task<std::optional<QString>> QuickHomeSurface::askPeerAddress(QString prefill)
{
    auto *dialogs = _page ? uiSingleton<Dialogs>(_page, "Dialogs") : nullptr;
    if (dialogs == nullptr)
        co_return std::nullopt;
    const auto &texts = LocaleSettings::instance().providerTable().home;
    QObject *dialog = dialogs->showTextInputDialog(
        _page, {{QStringLiteral("title"), texts.add_peer_title},
                {QStringLiteral("body"), texts.add_peer_body},
                {QStringLiteral("labelText"), texts.add_peer_ip_label},
                {QStringLiteral("hint"), texts.add_peer_ip_hint},
                {QStringLiteral("confirmLabel"), texts.add_peer_connect},
                {QStringLiteral("initialValue"), prefill},
                // Addresses are digits and points; there is no sign to type.
                {QStringLiteral("inputMethodHints"),
                 int(Qt::ImhPreferNumbers | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText)}});
    if (dialog == nullptr)
        co_return std::nullopt;
    // The future is taken out before the wait, and the helper is not touched afterwards, because
    // it may have been deleted with the dialog by then.
    auto answer = (new DialogAnswer(dialog))->answer.future();
    const QVariant result = co_await std::move(answer);
    // Validity is tested, not emptiness: an empty text that was confirmed is a valid QVariant and
    // is returned as an empty string.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

void QuickHomeSurface::showNotice(const QString &message, Notice kind)
{
    if (!isShown())
        return;
    // A neutral notice is one with both the success and the error flag false.
    if (auto *notice = uiSingleton<TopPillNotice>(_page, "TopPillNotice"))
        notice->show(_page, message, kind == Notice::success, {{QStringLiteral("error"), kind == Notice::error}});
}

} // namespace tembrel

#include "quick_home_surface.moc"
