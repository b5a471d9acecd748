#pragma once

#include "tests/support/netns/netns_lab.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace tembrel::test {

// The test's side of one engine host process running inside a lab namespace with its own HOME: writes commands,
// and waits (always for a bounded time) for the report lines the engine prints. Log lines are kept for failure
// messages only. Destroying it ends the process: "quit" first, then a kill.
class EngineProcess
{
public:
    static constexpr std::chrono::seconds kQuitWait{20};

    // `alias` becomes the engine's default device name (through COMPUTERNAME).
    EngineProcess(const NetnsLab &lab, const QString &host, const QString &home, const QString &alias);
    // Another program that reports the same way, with further `NAME=value` (or `-u NAME`) environment settings
    // (they win over the engine's own) and its arguments.
    EngineProcess(const NetnsLab &lab, const QString &host, const QString &home, const QString &alias,
                  const QString &program, const QStringList &environment, const QStringList &arguments = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    void command(const QString &line);

    // The oldest unread report line that is `word` or starts with `word` and a space; it is removed. None when
    // no such line arrives in time or the process ends first.
    std::optional<QString> next(const QString &word, std::chrono::milliseconds timeout);
    // Sends a listing command and gives the lines that begin with `item` up to its `end` line.
    std::optional<QStringList> list(const QString &command, const QString &item, const QString &end,
                                    std::chrono::milliseconds timeout);

    // Asks for the visible peers until one has `alias` (and `protocol`, "http" or "https", when given); gives its
    // fingerprint, none when none shows in time.
    std::optional<QString> findPeer(const QString &alias, std::chrono::milliseconds timeout,
                                    const QString &protocol = {});

    // The engine's own process id (the namespace runner and env replace themselves with it).
    qint64 processId() const { return m_process->processId(); }

    // Asks the engine to end and waits for it; its exit code, or none when it had to be killed or crashed.
    std::optional<int> quit();

    // The last lines the process printed up to now, logs and errors included, for failure messages.
    QString transcript();

private:
    void pump();

    std::unique_ptr<QProcess> m_process;
    QString m_name;
    QByteArray m_partial;
    std::deque<QString> m_reports;
    QStringList m_transcript;
    // What it said and was told, apart from its log, so that a chatty log never pushes it out of the transcript.
    QStringList m_dialogue;
};

} // namespace tembrel::test
