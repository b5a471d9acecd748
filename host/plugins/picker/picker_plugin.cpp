/*
 * Opens file and folder dialogs made from two inline QML components and reports each result under
 * a request number. open() creates the dialog and a PickerRequest that listens to it; the chosen
 * URLs pass through localPaths() to answer(), which queues the answered() signal. Unknown kinds
 * and dialogs that cannot be created take the same way out with an empty list, so the caller can
 * receive the number before its answer.
 */
#include "host/plugins/picker/picker_plugin.h"

#include "app/app_entry.h"
#include "host/engine/plugin_registrar.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace tembrel::host {

namespace {

// QtQuick.Dialogs' FileDialog.OpenFile and OpenFiles.
constexpr int kOpenFile = 0;
constexpr int kOpenFiles = 1;

// Qt's form of a filter: "Images (*.png *.jpg)".
QString nameFilter(const QString &label, const QStringList &patterns)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the label stays as it
    // is.
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

// URLs that are not local files are left out, so the result can be shorter than the choice.
QStringList localPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

void reportFailure(const QQmlComponent &component)
{
    const QByteArray line = "[Tembrel/picker] the dialog did not load: " + component.errorString().toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
}

} // namespace

// Being the dialog's child lets both slots reach the dialog through parent().
PickerRequest::PickerRequest(bool folder, QObject &dialog) : QObject(&dialog), m_folder(folder)
{
    connect(&dialog, SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(&dialog, SIGNAL(rejected()), this, SLOT(onRejected()));
}

void PickerRequest::onAccepted()
{
    QObject *dialog = parent();
    // The single folder is wrapped in a list so that both kinds of dialog report alike.
    Q_EMIT finished(m_folder ? QList<QUrl>{dialog->property("selectedFolder").toUrl()}
                             : dialog->property("selectedFiles").value<QList<QUrl>>());
    disconnect(dialog, nullptr, this, nullptr); // one answer per request
}

void PickerRequest::onRejected()
{
    Q_EMIT finished({});
    disconnect(parent(), nullptr, this, nullptr);
}

PickerChannel::PickerChannel(QQmlEngine &engine, QQuickWindow &view)
    : m_view(view), m_fileDialog(&engine), m_folderDialog(&engine)
{
    m_fileDialog.setData("import QtQuick.Dialogs\nFileDialog {}\n", QUrl(QStringLiteral("tembrel:picker/FileDialog")));
    m_folderDialog.setData("import QtQuick.Dialogs\nFolderDialog {}\n",
                           QUrl(QStringLiteral("tembrel:picker/FolderDialog")));
}

quint64 PickerChannel::open(int kind, const QString &filterLabel, const QStringList &filterPatterns)
{
    // Numbers start at 1 and rise with each call, failed ones included.
    const quint64 request = ++m_lastRequest;
    QVariantMap properties{{QStringLiteral("parentWindow"), QVariant::fromValue(&m_view)}};
    QQmlComponent *component = &m_fileDialog;
    switch (kind) {
    case TEMBREL_PICK_FILES:
        properties[QStringLiteral("fileMode")] = kOpenFiles;
        break;
    case TEMBREL_PICK_FOLDER:
        component = &m_folderDialog;
        break;
    // Handled like TEMBREL_PICK_FILES; any narrowing to media comes from filterPatterns.
    case TEMBREL_PICK_MEDIA:
        properties[QStringLiteral("fileMode")] = kOpenFiles;
        break;
    case TEMBREL_PICK_IMAGE:
        properties[QStringLiteral("fileMode")] = kOpenFile;
        break;
    default:
        answer(request, nullptr, {});
        return request;
    }
    // Files start in the home folder; the folder picker starts where the dialog starts by itself.
    if (component == &m_fileDialog) {
        properties[QStringLiteral("currentFolder")] =
            QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
        if (!filterPatterns.isEmpty())
            properties[QStringLiteral("nameFilters")] = QStringList{nameFilter(filterLabel, filterPatterns)};
    }

    QObject *dialog = component->createWithInitialProperties(properties);
    if (dialog == nullptr) {
        reportFailure(*component);
        answer(request, nullptr, {});
        return request;
    }
    // The created dialog belongs to the caller; with this parent it goes with the channel if it is
    // never answered.
    dialog->setParent(this);
    // The dialog's signals are declared in QML's own types: connected by name.
    auto *watch = new PickerRequest(component == &m_folderDialog, *dialog);
    connect(watch, &PickerRequest::finished, this,
            [this, request, dialog](const QList<QUrl> &chosen) { answer(request, dialog, localPaths(chosen)); });
    // Opened only after the watcher is connected, so no answer is missed.
    QMetaObject::invokeMethod(dialog, "open");
    return request;
}

void PickerChannel::answer(quint64 request, QObject *dialog, const QStringList &paths)
{
    // The dialog is done with either way; it goes once its own signal has returned.
    if (dialog != nullptr)
        dialog->deleteLater();
    // The lambda holds copies because it runs after this call has returned.
    QMetaObject::invokeMethod(
        this, [this, request, paths] { Q_EMIT answered(request, paths); }, Qt::QueuedConnection);
}

void registerPickerPlugin(PluginRegistrar &registrar)
{
    registrar.publishChannel(std::make_unique<PickerChannel>(*registrar.engine(), *registrar.view()));
}

} // namespace tembrel::host
