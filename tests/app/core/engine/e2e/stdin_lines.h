#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <functional>

namespace tembrel::test {

// Reads the standard input on the event loop and hands over each complete line (UTF-8, without its line end).
// The end of the input is reported once; a last line without a line end is handed over before it.
class StdinLines : public QObject
{
public:
    // Lines longer than this end the input: commands are short, and a runaway writer must not grow the buffer.
    static constexpr qsizetype kMaxLine = 64 * 1024;

    StdinLines(std::function<void(const QString &)> onLine, std::function<void()> onEnd, QObject *parent = nullptr);

private:
    void readAvailable();
    void finish();

    std::function<void(const QString &)> m_onLine;
    std::function<void()> m_onEnd;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    bool m_ended = false;
};

} // namespace tembrel::test
