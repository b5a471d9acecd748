#pragma once

#include "platform/providers/providers.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace tembrel {

template <typename T> class Completer;

// A short message for the user at the top of the window; an error with a detail opens the error dialog when
// tapped.
struct Notice
{
    enum class Kind { neutral, success, error };

    QString message;
    Kind kind = Kind::neutral;
    QString detail;
    // How far from the window's top the pill stands clear: the bar of the screen that tells it, while it is shown.
    qreal topInset = 0;
};

// A question answered with one line of text, as the shared text input dialog asks it.
struct TextQuestion
{
    QString title;
    QString hint;
    QString body;
    QString confirmLabel; // empty: the dialog's own "save"
    QString errorText;
    QString initialValue;
    QString labelText;
    int inputMethodHints = 0; // Qt::InputMethodHints
    int maxLength = -1;       // none
    bool obscureText = false;
    bool selectAll = false;

    // The dialog's properties.
    QVariantMap options() const;
};

// What screens and the work they start tell the user: the one pill at the top of the window, the one snack bar at
// the bottom, and the questions of the text dialog. It holds the intents only; the notice layer at the root of the
// window draws them. A new pill or snack bar replaces the one shown at once and lasts its own full duration.
// While no layer presents the board nothing is shown and every question is answered with none, so work that
// outlives its screen (a send) reaches the user as long as the window is there. Event-loop thread only.
class NoticeBoard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // The pill shown now ({} when none): message, success, error, detail, topInset and a serial that tells two
    // pills with the same text apart. Plain variants, as QML tooling cannot know a map's members from its type.
    Q_PROPERTY(QVariant pill READ pillValue NOTIFY pillChanged)
    // The snack bar shown now ({} when none): message and serial.
    Q_PROPERTY(QVariant snackBar READ snackBarValue NOTIFY snackBarChanged)
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)

public:
    static constexpr std::chrono::milliseconds kPillDuration{3000};
    static constexpr std::chrono::milliseconds kSnackBarDuration{4000};
    static constexpr std::chrono::milliseconds kBriefSnackBarDuration{2000};

    struct Durations
    {
        std::chrono::milliseconds pill = kPillDuration;
        std::chrono::milliseconds snackBar = kSnackBarDuration;
        std::chrono::milliseconds briefSnackBar = kBriefSnackBarDuration;
    };

    explicit NoticeBoard(QObject *parent = nullptr) : NoticeBoard(Durations{}, parent) {}
    explicit NoticeBoard(Durations durations, QObject *parent = nullptr);
    ~NoticeBoard() override;

    QVariantMap pill() const { return m_pill; }
    QVariantMap snackBar() const { return m_snackBar; }
    bool presented() const { return m_presented; }
    // Set by the notice layer while it draws this board; unanswered questions are answered with none when it goes.
    void setPresented(bool presented);

    void show(const Notice &notice);
    void showSnackBar(const QString &message) { showSnackBarFor(message, m_durations.snackBar); }
    // A snack bar for a short while: a hint about what is being typed.
    Q_INVOKABLE void showBriefSnackBar(const QString &message) { showSnackBarFor(message, m_durations.briefSnackBar); }
    // The trimmed text on confirm (possibly empty); none when cancelled, dismissed or when no layer is there.
    QCoro::Task<std::optional<QString>> ask(TextQuestion question);
    // The same for the dialog's properties as they stand (QML callers).
    QCoro::Task<std::optional<QString>> ask(QVariantMap options);

    // For the layer: the pill a view shows itself (the error dialog's "copied"), and the answer to a question.
    Q_INVOKABLE void showPill(const QString &message, bool success = false, bool error = false,
                              const QString &detail = {});
    Q_INVOKABLE void dismissPill();
    Q_INVOKABLE void dismissSnackBar();
    // `result` is the text, or undefined when the dialog was cancelled or dismissed.
    Q_INVOKABLE void answer(int question, const QVariant &result);
    // A question of a QML view: `onResult` gets the trimmed text on confirm, or undefined; never once `owner` (the
    // view) has gone.
    Q_INVOKABLE void askText(QObject *owner, const QVariantMap &options, const QJSValue &onResult);

Q_SIGNALS:
    void pillChanged();
    void snackBarChanged();
    void presentedChanged();
    // The layer opens the text dialog with these properties and answers with the question's number.
    void questionAsked(int question, const QVariantMap &options);

private:
    QVariant pillValue() const { return m_pill; }
    QVariant snackBarValue() const { return m_snackBar; }
    void answerAll();
    void showSnackBarFor(const QString &message, std::chrono::milliseconds duration);

    QVariantMap m_pill;
    QVariantMap m_snackBar;
    QTimer m_pillTimer;
    QTimer m_snackBarTimer;
    Durations m_durations;
    int m_serial = 0;
    bool m_presented = false;
    std::map<int, std::shared_ptr<Completer<std::optional<QString>>>> m_questions;
};

// The board of the application's window, for the screens and the sends they start.
extern const Provider<std::shared_ptr<NoticeBoard>> noticeBoardProvider;

} // namespace tembrel
