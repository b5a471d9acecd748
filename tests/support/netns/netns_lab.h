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
    // Two hosts joined by one link, "eth0" on both sides, with the addresses `subnet`.1/24 in hostA and
    // `subnet`.2/24 in hostB (`subnet` like "10.77.1"). Null with `skipReason` set as create() does.
    static std::unique_ptr<NetnsLab> createPair(const QString &hostA, const QString &hostB, const QString &subnet,
                                                QString *skipReason);

    // One more host, its loopback up, for a lab that grows beyond its pair. Throws std::runtime_error with the
    // failing command's output.
    void addHost(const QString &host);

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

    // Holds what a host sends out of `iface` to `rate` (as tc writes it, like "16mbit"), so a transfer of a few
    // megabytes takes seconds. Throws std::runtime_error with tc's output on failure.
    void limitRate(const QString &host, const QString &iface, const QString &rate) const;

    // Starts `program` inside the namespace of a host (through `ip netns exec`). The caller owns the process and
    // ends it; the lab kills what is still running when it is destroyed only by removing the namespaces.
    std::unique_ptr<QProcess> start(const QString &host, const QString &program, const QStringList &arguments) const;

private:
    explicit NetnsLab(QString prefix) : m_prefix(std::move(prefix)) {}
    // Makes the host's namespace; false with the command's output in `error` when it cannot be made.
    bool tryAddHost(const QString &host, QString *error);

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
