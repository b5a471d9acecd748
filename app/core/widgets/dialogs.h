#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQuickItem;

namespace tembrel {

// Hands a text dialog's answer to a script callback, once; lives as long as its dialog.
class TextInputResultRelay : public QObject
{
    Q_OBJECT

public:
    TextInputResultRelay(QObject *dialog, QJSValue callback);

private Q_SLOTS:
    void deliver(const QVariant &result);

private:
    QJSValue _callback;
};

// Opens the shared dialogs over the window of a context item. Each dialog is destroyed once it has closed.
class Dialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The error log dialog with the title `common.error_detail_title`; its `closed` signal tells when it has
    // gone. Null when the context is in no window.
    Q_INVOKABLE QObject *showErrorDetail(QQuickItem *context, const QString &detail);

    // options: title, hint, and optionally backgroundColor, body, confirmLabel, errorText, initialValue,
    // inputMethodHints, labelText, maxLength, obscureText, selectAll. `onResult` is called once with the
    // trimmed text on confirm (possibly empty), or undefined when the user cancels or dismisses the dialog.
    Q_INVOKABLE QObject *showTextInputDialog(QQuickItem *context, const QVariantMap &options,
                                             const QJSValue &onResult = QJSValue());

private:
    QObject *open(QQmlComponent *&cache, QQuickItem *context, const QString &file, const QVariantMap &properties);

    QQmlComponent *_errorDetail = nullptr;
    QQmlComponent *_textInput = nullptr;
};

} // namespace tembrel
