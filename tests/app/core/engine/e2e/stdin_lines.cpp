/*
 * Turns chunks of standard input into whole lines. A signal from the notifier leads to one read,
 * m_buffer keeps the partial line between reads, and finish() switches the notifier off and
 * reports the end.
 */
#include "tests/app/core/engine/e2e/stdin_lines.h"

#include "platform/async/guard.h"

#include <unistd.h>

#include <cerrno>

namespace tembrel::test {

StdinLines::StdinLines(std::function<void(const QString &)> onLine, std::function<void()> onEnd, QObject *parent)
    : QObject(parent), m_onLine(std::move(onLine)), m_onEnd(std::move(onEnd)),
      m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this,
            [this] { guard(QStringLiteral("engine"), [this] { readAvailable(); }); });
}

void StdinLines::readAvailable()
{
    // The notifier said the input is readable, so one read does not block.
    char chunk[4096];
    const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        if (!m_buffer.isEmpty())
            m_onLine(QString::fromUtf8(std::exchange(m_buffer, {})));
        finish();
        return;
    }
    m_buffer.append(chunk, count);
    qsizetype end;
    while (!m_ended && (end = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(end);
        // The line leaves the buffer before the callback runs, so a callback that re-enters the
        // event loop does not meet it again.
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        m_onLine(QString::fromUtf8(line));
    }
    // Measured after the complete lines are out: a remainder of 65536 bytes may still grow, 65537
    // end the input and are not handed over.
    if (m_buffer.size() > kMaxLine)
        finish();
}

void StdinLines::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    m_notifier.setEnabled(false);
    m_onEnd();
}

} // namespace tembrel::test
