/*
 * Starts an engine program through /usr/bin/env on a lab host and talks to it over its standard
 * streams. pump() is the one place that reads its output: it cuts it into lines, keeps them for
 * the transcript and queues those that are not log lines in m_reports. next() and list() take
 * lines out of that queue, and findPeer() repeats list() until a peer matches. The waits run the
 * event loop, so the test's own timers and sockets go on meanwhile. quit() ends the process, and
 * the destructor calls it when the process still runs.
 */
#include "tests/app/core/engine/e2e/engine_process.h"

#include <QDeadlineTimer>
#include <QTest>

namespace tembrel::test {

namespace {

// The transcript keeps this many last lines: enough to see how a step failed.
constexpr qsizetype kTranscriptLines = 400;
constexpr std::chrono::seconds kListingWait{5};
constexpr std::chrono::milliseconds kPollPause{250};

bool isReportOf(const QString &line, const QString &word)
{
    return line == word || line.startsWith(word + QLatin1Char(' '));
}

} // namespace

EngineProcess::EngineProcess(const NetnsLab &lab, const QString &host, const QString &home, const QString &alias)
    : EngineProcess(lab, host, home, alias, QStringLiteral(TEMBREL_ENGINE_HOST), {})
{
}

EngineProcess::EngineProcess(const NetnsLab &lab, const QString &host, const QString &home, const QString &alias,
                             const QString &program, const QStringList &extraEnvironment, const QStringList &arguments)
    : m_name(host)
{
    // Only the engine's own folders: no data or config folder of the user running the tests.
    const QStringList environment{QStringLiteral("-u"),
                                  QStringLiteral("XDG_DATA_HOME"),
                                  QStringLiteral("-u"),
                                  QStringLiteral("XDG_CONFIG_HOME"),
                                  QStringLiteral("-u"),
                                  QStringLiteral("XDG_CACHE_HOME"),
                                  QStringLiteral("-u"),
                                  QStringLiteral("USERPROFILE"),
                                  QStringLiteral("HOME=") + home,
                                  QStringLiteral("COMPUTERNAME=") + alias,
                                  QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    // env takes its "-u" options before the assignments.
    QStringList unsets;
    QStringList assignments;
    // Sorts the extra settings by kind: {"-u", "LANG", "HOME=/x"} gives the unset "-u LANG" and
    // the assignment "HOME=/x". The assignments go after the engine's own, and env lets the last
    // value of a name stand, so HOME=/x wins.
    for (qsizetype i = 0; i < extraEnvironment.size(); ++i) {
        if (extraEnvironment[i] == QLatin1String("-u") && i + 1 < extraEnvironment.size()) {
            unsets << extraEnvironment[i] << extraEnvironment[i + 1];
            ++i;
        } else {
            assignments << extraEnvironment[i];
        }
    }
    m_process = lab.start(host, QStringLiteral("/usr/bin/env"),
                          unsets + environment + assignments + QStringList{program} + arguments);
    m_process->waitForStarted(5000);
}

EngineProcess::~EngineProcess()
{
    if (m_process->state() != QProcess::NotRunning)
        quit();
}

void EngineProcess::command(const QString &line)
{
    m_transcript.append(QStringLiteral("<< ") + line);
    m_dialogue.append(QStringLiteral("<< ") + line);
    m_process->write((line + QLatin1Char('\n')).toUtf8());
}

void EngineProcess::pump()
{
    const QByteArray errors = m_process->readAllStandardError();
    if (!errors.isEmpty())
        m_transcript.append(QString::fromUtf8(errors).trimmed());
    // Output arrives in arbitrary chunks, so an unfinished line stays in m_partial until its
    // newline comes: "ok ht" and then "tps\n" give the one line "ok https". Decoding whole lines
    // also keeps a UTF-8 character split between two chunks intact.
    m_partial.append(m_process->readAllStandardOutput());
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        // A Windows program ends its lines with CR LF.
        const QString line = QString::fromUtf8(m_partial.left(end > 0 && m_partial[end - 1] == '\r' ? end - 1 : end));
        m_partial.remove(0, end + 1);
        m_transcript.append(line);
        if (!line.startsWith(QLatin1String("[Tembrel/"))) {
            m_reports.push_back(line);
            m_dialogue.append(line);
        }
    }
    for (QStringList *lines : {&m_transcript, &m_dialogue})
        if (lines->size() > kTranscriptLines)
            lines->remove(0, lines->size() - kTranscriptLines);
}

std::optional<QString> EngineProcess::next(const QString &word, std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    // The result is in `found`; the wait also ends when the process does.
    (void)QTest::qWaitFor(
        [&] {
            // Reading comes before the state check, so lines printed just before the process ended
            // are still found.
            pump();
            const auto it = std::find_if(m_reports.begin(), m_reports.end(),
                                         [&](const QString &line) { return isReportOf(line, word); });
            if (it != m_reports.end()) {
                found = *it;
                m_reports.erase(it);
                return true;
            }
            return m_process->state() == QProcess::NotRunning;
        },
        static_cast<int>(timeout.count()));
    return found;
}

std::optional<QStringList> EngineProcess::list(const QString &command, const QString &item, const QString &end,
                                               std::chrono::milliseconds timeout)
{
    // Items of an earlier listing that nobody read must not mix with this one.
    std::erase_if(m_reports, [&](const QString &line) { return isReportOf(line, item); });
    this->command(command);
    // The engine prints the items before the end line, so once that line is here they are all in
    // the queue. Other reports stay there for later calls of next().
    if (!next(end, timeout))
        return std::nullopt;
    QStringList items;
    for (auto it = m_reports.begin(); it != m_reports.end();) {
        if (isReportOf(*it, item)) {
            items.append(*it);
            it = m_reports.erase(it);
        } else {
            ++it;
        }
    }
    return items;
}

std::optional<QString> EngineProcess::findPeer(const QString &alias, std::chrono::milliseconds timeout,
                                               const QString &protocol)
{
    const QDeadlineTimer deadline(timeout);
    // Asks at least once, even with a timeout of zero; the deadline is checked only between
    // listings, so a call may last longer than its timeout.
    do {
        const std::optional<QStringList> peers =
            list(QStringLiteral("peers"), QStringLiteral("peer"), QStringLiteral("peers-end"), kListingWait);
        // "peer <fingerprint> <ip> <port> <protocol> <alias>"
        for (const QString &peer : peers.value_or(QStringList()))
            if (peer.section(QLatin1Char(' '), 5) == alias &&
                (protocol.isEmpty() || peer.section(QLatin1Char(' '), 4, 4) == protocol))
                return peer.section(QLatin1Char(' '), 1, 1);
        QTest::qWait(static_cast<int>(kPollPause.count()));
    } while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning);
    return std::nullopt;
}

std::optional<int> EngineProcess::quit()
{
    if (m_process->state() != QProcess::NotRunning) {
        command(QStringLiteral("quit"));
        // QProcess closes the channel only after the pending command is written; the engine host
        // takes the end of input as a request to quit too.
        m_process->closeWriteChannel();
    }
    const bool ended = QTest::qWaitFor(
        [&] {
            pump();
            return m_process->state() == QProcess::NotRunning;
        },
        static_cast<int>(std::chrono::milliseconds(kQuitWait).count()));
    // A killed process is waited for as well, up to 5 seconds, so that its last output still
    // reaches the transcript.
    if (!ended) {
        m_process->kill();
        m_process->waitForFinished(5000);
        pump();
        return std::nullopt;
    }
    pump();
    if (m_process->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process->exitCode();
}

QString EngineProcess::transcript()
{
    pump();
    return QStringLiteral("---- engine %1 ----\n%2\n---- engine %1 said ----\n%3\n")
        .arg(m_name, m_transcript.join(QLatin1Char('\n')), m_dialogue.join(QLatin1Char('\n')));
}

} // namespace tembrel::test
