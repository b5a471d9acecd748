#pragma once

#include "tests/host/private_home.h"
#include "tests/support/netns/netns_lab.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace tembrel::test {

// The host with the real application, which binds TCP and UDP 54317 and announces itself: it runs in a network
// namespace of its own ("app"), linked to one peer namespace so that discovery has an interface, from a working
// folder and with a home of its own.
class HostInLab
{
public:
    // Null with `skipReason` set when namespaces cannot be made here. `variables` (NAME=value) come on top of the
    // private home's; the session bus is left out unless they name one.
    static std::unique_ptr<HostInLab> start(const QString &program, const QStringList &variables, QString *skipReason)
    {
        auto lab = NetnsLab::create({QStringLiteral("app"), QStringLiteral("peer")}, skipReason);
        if (!lab)
            return nullptr;
        lab->connect(QStringLiteral("app"), QStringLiteral("eth0"), QStringLiteral("10.77.9.1/24"),
                     QStringLiteral("peer"), QStringLiteral("eth0"), QStringLiteral("10.77.9.2/24"));
        std::unique_ptr<HostInLab> run(new HostInLab(std::move(lab)));
        run->m_process = run->m_lab->start(QStringLiteral("app"), QStringLiteral("env"),
                                           QStringList{QStringLiteral("-u"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                                       QStringLiteral("--chdir=") + run->m_workingFolder.path()} +
                                               run->m_home.variables() + variables + QStringList{program});
        return run;
    }

    ~HostInLab()
    {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QProcess &process() { return *m_process; }
    const PrivateHome &home() const { return m_home; }
    const NetnsLab &lab() const { return *m_lab; }
    // Everything the host wrote to standard output so far.
    const QByteArray &output() const { return m_output; }

    // Reads standard output until it holds `text`; false when the host stays silent for 30 s or ends first.
    bool readUntil(const QByteArray &text)
    {
        while (!m_output.contains(text) && m_process->waitForReadyRead(30000))
            m_output += m_process->readAllStandardOutput();
        return m_output.contains(text);
    }

    // Ends the host as a session end does, and waits for it; its exit code, or -1 when it did not end normally.
    int terminate()
    {
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (!m_process->waitForFinished(30000) || m_process->exitStatus() != QProcess::NormalExit)
            return -1;
        m_output += m_process->readAllStandardOutput();
        return m_process->exitCode();
    }

private:
    explicit HostInLab(std::unique_ptr<NetnsLab> lab) : m_lab(std::move(lab)) {}

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_workingFolder;
    PrivateHome m_home;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

} // namespace tembrel::test
