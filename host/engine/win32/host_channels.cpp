/*
 * Carries calls between the application's channels and the host's callbacks. A picker request is
 * numbered, put off to a later turn of the event loop, sent through callPlugin and answered by a
 * signal with the same number. Drops go the other way: the host's event comes in through deliver()
 * and leaves as a signal with the paths and the cursor's place in the window.
 */
#include "host/engine/win32/host_channels.h"

#include <QCursor>
#include <QDir>
#include <QPointF>
#include <QQuickWindow>
#include <QTimer>

namespace tembrel::host {

namespace {

struct Answer
{
    bool given = false;
    std::string name;
    std::vector<std::string> values;
};

// Copies the name and texts into the Answer behind context, so the host's arrays need not outlive
// this call; a null name becomes an empty one.
void takeAnswer(void *context, const char *name, int count, const char *const *values)
{
    auto *answer = static_cast<Answer *>(context);
    answer->given = true;
    answer->name = name != nullptr ? name : "";
    answer->values.assign(values, values + count);
}

// The host speaks Windows paths (C:\Users\ana\nota.txt); the application takes Qt's form of them, with "/".
QString applicationPath(const QString &hostPath)
{
    return QDir::fromNativeSeparators(hostPath);
}

} // namespace

bool ViewHostLink::callPlugin(const char *plugin, const char *name, const std::vector<std::string> &values,
                              std::string &answerName, std::vector<std::string> &answerValues) const
{
    std::vector<const char *> texts;
    for (const std::string &value : values)
        texts.push_back(value.c_str());
    // Lives on this stack frame, so the host must call takeAnswer before its callPlugin returns;
    // given stays false if it never does.
    Answer answer;
    m_host.callPlugin(m_host.context, plugin, name, int(texts.size()), texts.data(), &takeAnswer, &answer);
    answerName = std::move(answer.name);
    answerValues = std::move(answer.values);
    return answer.given;
}

DropChannel::DropChannel(QQuickWindow *window) : DropReceiver(*window), m_window(window)
{
}

void DropChannel::deliver(const std::string &name, const QStringList &values)
{
    if (name != "dropped")
        return;
    QStringList paths;
    for (const QString &value : values)
        paths.append(applicationPath(value));
    Q_EMIT dropped(paths, QPointF(m_window->mapFromGlobal(QCursor::pos())));
}

quint64 PickerChannel::open(int kind, const QString &filterLabel, const QStringList &filterPatterns)
{
    const quint64 request = ++m_lastRequest;
    // Kind and label come first, the patterns after them: open(1, "Text", {"*.txt", "*.md"}) sends
    // "1", "Text", "*.txt", "*.md".
    std::vector<std::string> call{std::to_string(kind), filterLabel.toStdString()};
    for (const QString &pattern : filterPatterns)
        call.push_back(pattern.toStdString());
    // The host's dialog runs a message loop of its own: never inside the caller's turn.
    QTimer::singleShot(0, this, [this, request, call = std::move(call)] {
        std::string name;
        std::vector<std::string> values;
        QStringList paths;
        const QByteArray plugin = m_plugin.toUtf8();
        // No answer, or one under another name, leaves the paths empty; the signal is still
        // emitted, so the caller's request ends either way.
        if (m_host.callPlugin(plugin.constData(), "open", call, name, values) && name == "answered") {
            for (const std::string &value : values)
                paths.append(applicationPath(QString::fromStdString(value)));
        }
        Q_EMIT answered(request, paths);
    });
    return request;
}

} // namespace tembrel::host
