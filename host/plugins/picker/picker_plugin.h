#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QStringList>
#include <QUrl>

class QQmlEngine;
class QQuickWindow;

namespace tembrel::host {

class PluginRegistrar;

// One open dialog: turns its accepted or rejected signal into one `finished` with what was chosen. Lives as a
// child of the dialog.
class PickerRequest : public QObject
{
    Q_OBJECT

public:
    PickerRequest(bool folder, QObject &dialog);

Q_SIGNALS:
    void finished(const QList<QUrl> &chosen);

private Q_SLOTS:
    void onAccepted();
    void onRejected();

private:
    bool m_folder;
};

// The picker's channel: each open() shows a QtQuick.Dialogs dialog over the view (the platform's own when it has
// one, Qt Quick's otherwise) and answers once, in a later turn, with the chosen local paths, or with none when the
// user cancels or the dialog cannot be shown.
class PickerChannel : public QObject
{
    Q_OBJECT

public:
    PickerChannel(QQmlEngine &engine, QQuickWindow &view);

    // `kind` is one of TembrelPickerKind; an unknown kind is answered with no paths. Non-empty `filterPatterns`
    // are the file dialog's one filter, named `filterLabel`.
    Q_INVOKABLE quint64 open(int kind, const QString &filterLabel, const QStringList &filterPatterns);

Q_SIGNALS:
    void answered(quint64 request, const QStringList &paths);

private:
    void answer(quint64 request, QObject *dialog, const QStringList &paths);

    QQuickWindow &m_view;
    QQmlComponent m_fileDialog;
    QQmlComponent m_folderDialog;
    quint64 m_lastRequest = 0;
};

// Publishes a PickerChannel for the registrar's engine and view.
void registerPickerPlugin(PluginRegistrar &registrar);

} // namespace tembrel::host
