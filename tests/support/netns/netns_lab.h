#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tembrel::test {

// A small private network for tests: one network namespace per host, joined by veth pairs, with addresses that
// exist only inside the namespaces. Needs root and iproute2; a lab that cannot be made reports why, so the test
// can skip instead of passing. Namespaces carry the creating process id in their names: every lab removes its own
// on destruction and, when made, the leftovers of test processes that died before they could.
class NetnsLab
{
public:
    // One namespace per host name, each with its loopback up. Null with `skipReason` set when namespaces cannot
    // be made on this machine.
    static std::unique_ptr<NetnsLab> create(const QStringList &hosts, QString *skipReason);

    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;
    ~NetnsLab();

    // The namespace name of a host, for `ip netns exec` and NetnsScope.
    QString netns(const QString &host) const;

    // A veth pair between two hosts: `ifA` inside hostA with address `cidrA` (like "10.77.1.1/24"), `ifB` inside
    // hostB with `cidrB`. Both ends are up. The first link of a host also carries the host's multicast route.
    // Throws std::runtime_error with the failing command's output.
    void connect(const QString &hostA, const QString &ifA, const QString &cidrA, const QString &hostB,
                 const QString &ifB, const QString &cidrB);

    // Runs `ip -n <namespace of host> <args>`; throws std::runtime_error with its output on failure.
    void ip(const QString &host, const QStringList &args) const;

    // Starts `program` inside the namespace of a host (through `ip netns exec`). The caller owns the process and
    // ends it; the lab kills what is still running when it is destroyed only by removing the namespaces.
    std::unique_ptr<QProcess> start(const QString &host, const QString &program, const QStringList &arguments) const;

private:
    explicit NetnsLab(QString prefix) : m_prefix(std::move(prefix)) {}

    QString m_prefix;
    QStringList m_hosts;
    QStringList m_routedHosts;
};

// Moves the calling thread into a lab namespace until destroyed, then back to where it was. Sockets and interface
// listings made meanwhile belong to that namespace, and sockets keep it after the scope ends. Throws
// std::runtime_error when the switch cannot be made or cannot be verified, so nothing runs in the wrong network.
class NetnsScope
{
public:
    explicit NetnsScope(const QString &netns);
    NetnsScope(const NetnsScope &) = delete;
    NetnsScope &operator=(const NetnsScope &) = delete;
    ~NetnsScope();

private:
    int m_previous = -1;
};

} // namespace tembrel::test
