/*
 * Creates dialogs from QML files, opens them and ties their cleanup to their closed signal. A text
 * dialog also gets a relay, which turns its finished signal into a call of the script callback.
 */
#include "core/widgets/dialogs.h"

#include "core/widgets/popup_factory.h"

#include <QQmlInfo>

#include <QQmlEngine>
#include <QQuickItem>

namespace tembrel {

TextInputResultRelay::TextInputResultRelay(QObject *dialog, QJSValue callback)
    : QObject(dialog), _callback(std::move(callback))
{
    // String-based connect, because the dialog is held as a plain QObject and its signal is looked
    // up by name at run time.
    connect(dialog, SIGNAL(finished(QVariant)), this, SLOT(deliver(QVariant)));
}

void TextInputResultRelay::deliver(const QVariant &result)
{
    QJSEngine *engine = qjsEngine(parent());
    if (engine == nullptr)
        return;
    // An invalid QVariant reaches the script as undefined, so an empty string stays a distinct
    // answer.
    const QJSValue answer = result.isValid() ? engine->toScriptValue(result) : QJSValue(QJSValue::UndefinedValue);
    const QJSValue outcome = _callback.call({answer});
    if (outcome.isError())
        qmlWarning(parent()) << outcome.toString();
}

QObject *Dialogs::open(QQmlComponent *&cache, QQuickItem *context, const QString &file, const QVariantMap &properties)
{
    QObject *dialog = createPopup(cache, context, this, file, properties);
    if (dialog == nullptr)
        return nullptr;
    // Connected before opening; deleteLater waits for the event loop, so other handlers of closed
    // still find the dialog alive.
    connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

QObject *Dialogs::showErrorDetail(QQuickItem *context, const QString &detail)
{
    return open(_errorDetail, context, QStringLiteral("ErrorDetailDialog.qml"), {{QStringLiteral("detail"), detail}});
}

QObject *Dialogs::showTextInputDialog(QQuickItem *context, const QVariantMap &options, const QJSValue &onResult)
{
    QObject *dialog = open(_textInput, context, QStringLiteral("TextInputDialog.qml"), options);
    // The dialog owns the relay as its parent, so no pointer is kept here.
    if (dialog != nullptr && onResult.isCallable())
        new TextInputResultRelay(dialog, onResult);
    return dialog;
}

} // namespace tembrel
