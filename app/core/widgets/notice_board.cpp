/*
 * Turns requests for pills, snack bars and text questions into state and signals that a view draws
 * from. A new pill or snack bar fills its map with a fresh serial, restarts its own timer and
 * signals; the timeout or a dismiss call empties the map again. A question is a coroutine parked
 * on a completer in m_questions until answer() or answerAll() completes it. Requests made while
 * m_presented is false are dropped or answered with none, so setPresented(true) has to come first.
 */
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
    // An empty text is left out rather than passed as a blank, so the reader of the map can fall
    // back on its own default; title and hint go in even when empty.
    for (const auto &[name, text] : texts) {
        if (!text->isEmpty())
            options.insert(QLatin1String(name), *text);
    }
    if (maxLength > 0)
        options.insert(QStringLiteral("maxLength"), maxLength);
    return options;
}

NoticeBoard::NoticeBoard(Durations durations, QObject *parent) : QObject(parent), m_durations(durations)
{
    // One timer per kind, restarted by every new notice: an older notice's time never cuts a newer one short.
    for (QTimer *timer : {&m_pillTimer, &m_snackBarTimer})
        timer->setSingleShot(true);
    // Only the pill has a fixed interval; the snack bar's timer gets its time with each start, as
    // the duration differs by call.
    m_pillTimer.setInterval(durations.pill);
    connect(&m_pillTimer, &QTimer::timeout, this, &NoticeBoard::dismissPill);
    connect(&m_snackBarTimer, &QTimer::timeout, this, &NoticeBoard::dismissSnackBar);
}

NoticeBoard::~NoticeBoard()
{
    // Lets the coroutines waiting in ask() finish with none, since no answer can reach them once
    // the board is gone.
    answerAll();
}

void NoticeBoard::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    // The flag drops before the clean-up, so a slot or a resumed caller that shows or asks
    // something during it is already turned away.
    m_presented = presented;
    if (!presented) {
        dismissPill();
        dismissSnackBar();
        answerAll();
    }
    Q_EMIT presentedChanged();
}

void NoticeBoard::show(const Notice &notice)
{
    if (!m_presented)
        return;
    m_pill = {{QStringLiteral("message"), notice.message},
              {QStringLiteral("success"), notice.kind == Notice::Kind::success},
              {QStringLiteral("error"), notice.kind == Notice::Kind::error},
              {QStringLiteral("detail"), notice.detail},
              {QStringLiteral("topInset"), notice.topInset},
              {QStringLiteral("serial"), ++m_serial}};
    m_pillTimer.start();
    Q_EMIT pillChanged();
}

void NoticeBoard::showPill(const QString &message, bool success, bool error, const QString &detail)
{
    // An error outranks a success when both flags are set.
    show({message, error ? Notice::Kind::error : (success ? Notice::Kind::success : Notice::Kind::neutral), detail, 0});
}

void NoticeBoard::showSnackBarFor(const QString &message, std::chrono::milliseconds duration)
{
    if (!m_presented)
        return;
    m_snackBar = {{QStringLiteral("message"), message}, {QStringLiteral("serial"), ++m_serial}};
    m_snackBarTimer.start(duration);
    Q_EMIT snackBarChanged();
}

void NoticeBoard::dismissPill()
{
    m_pillTimer.stop();
    if (m_pill.isEmpty())
        return;
    m_pill.clear();
    Q_EMIT pillChanged();
}

void NoticeBoard::dismissSnackBar()
{
    m_snackBarTimer.stop();
    if (m_snackBar.isEmpty())
        return;
    m_snackBar.clear();
    Q_EMIT snackBarChanged();
}

QCoro::Task<std::optional<QString>> NoticeBoard::ask(TextQuestion question)
{
    return ask(question.options());
}

QCoro::Task<std::optional<QString>> NoticeBoard::ask(QVariantMap options)
{
    if (!m_presented)
        co_return std::nullopt;
    const int number = ++m_serial;
    auto pending = std::make_shared<Completer<std::optional<QString>>>();
    // Stored before the signal goes out, so a slot that answers at once, inside the emit, still
    // finds its question.
    m_questions.emplace(number, pending);
    Q_EMIT questionAsked(number, options);
    co_return co_await pending->future();
}

void NoticeBoard::answer(int question, const QVariant &result)
{
    const auto found = m_questions.find(question);
    if (found == m_questions.end())
        return;
    // The copy keeps the completer alive past the erase, and erasing first means a second answer
    // to the same number finds nothing.
    const std::shared_ptr<Completer<std::optional<QString>>> pending = found->second;
    m_questions.erase(found);
    // Undefined from QML arrives as an invalid variant and becomes none, while an empty string
    // stays a real answer.
    pending->complete(result.isValid() && !result.isNull() ? std::optional<QString>(result.toString()) : std::nullopt);
}

void NoticeBoard::askText(QObject *owner, const QVariantMap &options, const QJSValue &onResult)
{
    // The owner, the task and the callback are passed as parameters because a coroutine keeps
    // those in its own frame; captures would die with the temporary lambda at the first
    // suspension.
    spawn(
        QStringLiteral("widgets"),
        [](QPointer<QObject> owner, QCoro::Task<std::optional<QString>> question, QJSValue onResult) -> QCoro::Task<> {
            const std::optional<QString> answer = co_await std::move(question);
            if (!owner || !onResult.isCallable())
                co_return;
            const QJSValue outcome = onResult.call({answer ? QJSValue(*answer) : QJSValue(QJSValue::UndefinedValue)});
            // A script error comes back as a value, so it is rethrown to leave through the task
            // given to spawn().
            if (outcome.isError())
                throw std::runtime_error(outcome.toString().toStdString());
        }(owner, ask(options), onResult));
}

void NoticeBoard::answerAll()
{
    // The map is emptied before the first completion, so code resumed by one cannot change the map
    // being walked.
    for (auto &[number, pending] : std::exchange(m_questions, {}))
        pending->complete(std::optional<QString>());
}

const Provider<std::shared_ptr<NoticeBoard>>
    noticeBoardProvider([](const Ref &) { return std::make_shared<NoticeBoard>(); }, QStringLiteral("noticeBoard"));

} // namespace tembrel
