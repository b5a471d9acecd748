#include "core/widgets/notice_board.h"

#include "platform/async/completer.h"
#include "platform/async/guard.h"

#include <stdexcept>

namespace tembrel {

QVariantMap TextQuestion::options() const
{
    QVariantMap options{{QStringLiteral("title"), title},
                        {QStringLiteral("hint"), hint},
                        {QStringLiteral("inputMethodHints"), inputMethodHints},
                        {QStringLiteral("obscureText"), obscureText},
                        {QStringLiteral("selectAll"), selectAll}};
    const std::pair<const char *, const QString *> texts[] = {{"body", &body},
                                                              {"confirmLabel", &confirmLabel},
                                                              {"errorText", &errorText},
                                                              {"initialValue", &initialValue},
                                                              {"labelText", &labelText}};
    for (const auto &[name, text] : texts) {
        if (!text->isEmpty())
            options.insert(QLatin1String(name), *text);
    }
    if (maxLength > 0)
        options.insert(QStringLiteral("maxLength"), maxLength);
    return options;
}

NoticeBoard::NoticeBoard(Durations durations, QObject *parent) : QObject(parent)
{
    // One timer per kind, restarted by every new notice: an older notice's time never cuts a newer one short.
    for (auto [timer, duration] :
         {std::pair{&_pillTimer, durations.pill}, std::pair{&_snackBarTimer, durations.snackBar}}) {
        timer->setSingleShot(true);
        timer->setInterval(duration);
    }
    connect(&_pillTimer, &QTimer::timeout, this, &NoticeBoard::dismissPill);
    connect(&_snackBarTimer, &QTimer::timeout, this, &NoticeBoard::dismissSnackBar);
}

NoticeBoard::~NoticeBoard()
{
    answerAll();
}

void NoticeBoard::setPresented(bool presented)
{
    if (presented == _presented)
        return;
    _presented = presented;
    if (!presented) {
        dismissPill();
        dismissSnackBar();
        answerAll();
    }
    Q_EMIT presentedChanged();
}

void NoticeBoard::show(const Notice &notice)
{
    if (!_presented)
        return;
    _pill = {{QStringLiteral("message"), notice.message},
             {QStringLiteral("success"), notice.kind == Notice::Kind::success},
             {QStringLiteral("error"), notice.kind == Notice::Kind::error},
             {QStringLiteral("detail"), notice.detail},
             {QStringLiteral("topInset"), notice.topInset},
             {QStringLiteral("serial"), ++_serial}};
    _pillTimer.start();
    Q_EMIT pillChanged();
}

void NoticeBoard::showPill(const QString &message, bool success, bool error, const QString &detail)
{
    show({message, error ? Notice::Kind::error : (success ? Notice::Kind::success : Notice::Kind::neutral), detail, 0});
}

void NoticeBoard::showSnackBar(const QString &message)
{
    if (!_presented)
        return;
    _snackBar = {{QStringLiteral("message"), message}, {QStringLiteral("serial"), ++_serial}};
    _snackBarTimer.start();
    Q_EMIT snackBarChanged();
}

void NoticeBoard::dismissPill()
{
    _pillTimer.stop();
    if (_pill.isEmpty())
        return;
    _pill.clear();
    Q_EMIT pillChanged();
}

void NoticeBoard::dismissSnackBar()
{
    _snackBarTimer.stop();
    if (_snackBar.isEmpty())
        return;
    _snackBar.clear();
    Q_EMIT snackBarChanged();
}

QCoro::Task<std::optional<QString>> NoticeBoard::ask(TextQuestion question)
{
    return ask(question.options());
}

QCoro::Task<std::optional<QString>> NoticeBoard::ask(QVariantMap options)
{
    if (!_presented)
        co_return std::nullopt;
    const int number = ++_serial;
    auto pending = std::make_shared<Completer<std::optional<QString>>>();
    _questions.emplace(number, pending);
    Q_EMIT questionAsked(number, options);
    co_return co_await pending->future();
}

void NoticeBoard::answer(int question, const QVariant &result)
{
    const auto found = _questions.find(question);
    if (found == _questions.end())
        return;
    const std::shared_ptr<Completer<std::optional<QString>>> pending = found->second;
    _questions.erase(found);
    pending->complete(result.isValid() && !result.isNull() ? std::optional<QString>(result.toString()) : std::nullopt);
}

void NoticeBoard::askText(QObject *owner, const QVariantMap &options, const QJSValue &onResult)
{
    spawn(
        QStringLiteral("widgets"),
        [](QPointer<QObject> owner, QCoro::Task<std::optional<QString>> question, QJSValue onResult) -> QCoro::Task<> {
            const std::optional<QString> answer = co_await std::move(question);
            if (!owner || !onResult.isCallable())
                co_return;
            const QJSValue outcome = onResult.call({answer ? QJSValue(*answer) : QJSValue(QJSValue::UndefinedValue)});
            if (outcome.isError())
                throw std::runtime_error(outcome.toString().toStdString());
        }(owner, ask(options), onResult));
}

void NoticeBoard::answerAll()
{
    for (auto &[number, pending] : std::exchange(_questions, {}))
        pending->complete(std::optional<QString>());
}

const Provider<std::shared_ptr<NoticeBoard>>
    noticeBoardProvider([](const Ref &) { return std::make_shared<NoticeBoard>(); }, QStringLiteral("noticeBoard"));

} // namespace tembrel
