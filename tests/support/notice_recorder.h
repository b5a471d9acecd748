#pragma once

#include "core/widgets/notice_board.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace tembrel::test {

// Presents a notice board the way the root's notice layer does, without a window: it keeps every pill and snack
// bar shown and every question asked, and answers the questions when the test says so (or at once with
// `answerAll`).
class NoticeRecorder
{
public:
    struct Pill
    {
        QString message;
        Notice::Kind kind = Notice::Kind::neutral;
        bool success = false;
        bool error = false;
        QString detail;
        qreal topInset = 0;
    };
    struct Question
    {
        int number = 0;
        QVariantMap options;
        QString title() const { return options.value(QStringLiteral("title")).toString(); }
        // Asked again after a wrong answer: the dialog shows an error text.
        bool refused() const { return !options.value(QStringLiteral("errorText")).toString().isEmpty(); }
    };

    explicit NoticeRecorder(std::shared_ptr<NoticeBoard> board) : m_held(std::move(board)), m_board(*m_held)
    {
        QObject::connect(&m_board, &NoticeBoard::pillChanged, &m_context, [this] {
            const QVariantMap pill = m_board.pill();
            if (pill.isEmpty())
                return;
            const bool error = pill.value(QStringLiteral("error")).toBool();
            const bool success = pill.value(QStringLiteral("success")).toBool();
            pills.append({pill.value(QStringLiteral("message")).toString(),
                          error ? Notice::Kind::error : (success ? Notice::Kind::success : Notice::Kind::neutral),
                          success, error, pill.value(QStringLiteral("detail")).toString(),
                          pill.value(QStringLiteral("topInset")).toReal()});
        });
        QObject::connect(&m_board, &NoticeBoard::snackBarChanged, &m_context, [this] {
            if (!m_board.snackBar().isEmpty())
                snackBars.append(m_board.snackBar().value(QStringLiteral("message")).toString());
        });
        QObject::connect(&m_board, &NoticeBoard::questionAsked, &m_context,
                         [this](int number, const QVariantMap &options) {
                             questions.append({number, options});
                             if (answerAll)
                                 answer(questions.size() - 1, *answerAll);
                         });
        m_board.setPresented(true);
    }
    ~NoticeRecorder() { m_board.setPresented(false); }
    NoticeRecorder(const NoticeRecorder &) = delete;
    NoticeRecorder &operator=(const NoticeRecorder &) = delete;

    // Answers question `index` (in the order asked) with the text, or as cancelled.
    void answer(qsizetype index, const std::optional<QString> &text)
    {
        m_board.answer(questions.at(index).number, text ? QVariant(*text) : QVariant());
    }

    QStringList messages() const
    {
        QStringList shown;
        for (const Pill &pill : pills)
            shown.append(pill.message);
        return shown;
    }

    QList<Pill> pills;
    QStringList snackBars;
    QList<Question> questions;
    // When set, every question is answered with it as soon as it is asked.
    std::optional<std::optional<QString>> answerAll;

private:
    std::shared_ptr<NoticeBoard> m_held;
    NoticeBoard &m_board;
    QObject m_context;
};

} // namespace tembrel::test
