/*
 * Builds small test networks from Linux network namespaces, one per host, by running the ip tool.
 * create() needs root, clears leftovers and adds the hosts; connect() then joins them, limitRate()
 * slows a link and start() runs a program inside a host. Names carry the process id and a sequence
 * number, which keeps labs apart and lets a later run recognise those whose owner is gone. The
 * lab's destructor deletes the namespaces it recorded. NetnsScope works apart from this and moves
 * the calling thread into a namespace by name.
 */
#include "tests/support/netns/netns_lab.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tembrel::test {

namespace {

constexpr int kCommandTimeoutMs = 15000;
const QString kNamePrefix = QStringLiteral("tembrel-t");

struct CommandResult
{
    bool ok = false;
    QString output;
};

// Blocks until the program ends and reports failure in the result instead of throwing. Error
// output is merged in, so `output` also holds the reason for a failure. The time limit applies to
// starting and to finishing separately.
CommandResult run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kCommandTimeoutMs))
        return {false, program + QStringLiteral(": ") + process.errorString()};
    if (!process.waitForFinished(kCommandTimeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before its QProcess is destroyed.
        process.waitForFinished();
        return {false, program + QStringLiteral(" timed out")};
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

void runOrThrow(const QStringList &arguments)
{
    const CommandResult result = run(QStringLiteral("ip"), arguments);
    if (!result.ok)
        throw std::runtime_error(
            QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), result.output).toStdString());
}

// A token bucket deep enough for one burst of a few full-size frames and a queue of at most a few hundred ms.
constexpr auto kRateBurst = "64kbit";
constexpr auto kRateLatency = "400ms";

// Namespaces left behind by test processes that are gone (a crash or an abort skips the destructor).
void removeStaleNamespaces()
{
    // Has to match the names built in create(): "tembrel-t4711-0-a" yields process id 4711. The
    // prefix is spelled out again here, so a change to kNamePrefix must be made in both places.
    static const QRegularExpression ours(QStringLiteral("^tembrel-t(\\d+)-"));
    const CommandResult list = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (!list.ok)
        return;
    for (const QString &line : list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // ip may print an id after the name, so only the first word is taken.
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const pid_t pid = match.captured(1).toInt();
        // Signal 0 only asks whether the process exists. Any error other than ESRCH, such as a
        // missing permission, leaves the namespace alone.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
}

// Descriptors of the same namespace share an inode number however they were opened, which lets
// NetnsScope compare them.
ino_t inodeOf(int fd)
{
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// Reads errno, so it must be called before anything else can change it.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::unique_ptr<NetnsLab> NetnsLab::create(const QStringList &hosts, QString *skipReason)
{
    if (::geteuid() != 0) {
        *skipReason = QStringLiteral("network namespaces need root");
        return nullptr;
    }
    removeStaleNamespaces();
    // Atomic, so labs created on several threads at once still get different names.
    static std::atomic<int> sequence{0};
    const QString prefix =
        QStringLiteral("%1%2-%3-").arg(kNamePrefix).arg(QCoreApplication::applicationPid()).arg(sequence++);
    std::unique_ptr<NetnsLab> lab(new NetnsLab(prefix));
    for (const QString &host : hosts) {
        QString error;
        // The lab already owns the hosts added so far: if the second one fails, returning destroys
        // the lab and deletes the first.
        if (!lab->tryAddHost(host, &error)) {
            *skipReason = QStringLiteral("cannot create a network namespace: ") + error;
            return nullptr;
        }
    }
    return lab;
}

bool NetnsLab::tryAddHost(const QString &host, QString *error)
{
    const CommandResult added =
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_prefix + host});
    if (!added.ok) {
        *error = added.output;
        return false;
    }
    // Recorded before ip() is called, because netns() refuses unknown hosts and because the
    // destructor must delete the namespace even if the next command throws. Loopback is down in a
    // new namespace.
    m_hosts.append(host);
    ip(host, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    return true;
}

// The throwing form of tryAddHost(), for a lab that exists already.
void NetnsLab::addHost(const QString &host)
{
    QString error;
    if (!tryAddHost(host, &error))
        throw std::runtime_error(QStringLiteral("ip netns add %1: %2").arg(m_prefix + host, error).toStdString());
}

std::unique_ptr<NetnsLab> NetnsLab::createPair(const QString &hostA, const QString &hostB, const QString &subnet,
                                               QString *skipReason)
{
    // A null lab is passed on with the skip reason already set. `subnet` is the first three
    // octets; the hosts get 1 and 2 as the last.
    std::unique_ptr<NetnsLab> lab = create({hostA, hostB}, skipReason);
    if (lab) {
        const QString eth0 = QStringLiteral("eth0");
        lab->connect(hostA, eth0, subnet + QStringLiteral(".1/24"), hostB, eth0, subnet + QStringLiteral(".2/24"));
    }
    return lab;
}

NetnsLab::~NetnsLab()
{
    // Uses run() and ignores its result, since a failed delete must not throw out of a destructor.
    for (const QString &host : std::as_const(m_hosts))
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), netns(host)});
}

QString NetnsLab::netns(const QString &host) const
{
    // Guards every command aimed at a host, so a mistyped name throws before ip is run.
    if (!m_hosts.contains(host))
        throw std::runtime_error("unknown lab host " + host.toStdString());
    return m_prefix + host;
}

void NetnsLab::ip(const QString &host, const QStringList &args) const
{
    runOrThrow(QStringList{QStringLiteral("-n"), netns(host)} + args);
}

void NetnsLab::connect(const QString &hostA, const QString &ifA, const QString &cidrA, const QString &hostB,
                       const QString &ifB, const QString &cidrB)
{
    // Made inside hostA with the peer end placed straight into hostB, so the pair never appears in the
    // machine's own namespace.
    ip(hostA, {QStringLiteral("link"), QStringLiteral("add"), ifA, QStringLiteral("type"), QStringLiteral("veth"),
               QStringLiteral("peer"), QStringLiteral("name"), ifB, QStringLiteral("netns"), netns(hostB)});
    const std::pair<QString, std::pair<QString, QString>> ends[] = {{hostA, {ifA, cidrA}}, {hostB, {ifB, cidrB}}};
    for (const auto &[host, end] : ends) {
        ip(host, {QStringLiteral("addr"), QStringLiteral("add"), end.second, QStringLiteral("dev"), end.first});
        ip(host, {QStringLiteral("link"), QStringLiteral("set"), end.first, QStringLiteral("up")});
        // Hosts get no default route here, so multicast needs a route of its own. Only the first
        // interface connected gets it: adding the same route again for a second link would fail
        // and throw.
        if (!m_routedHosts.contains(host)) {
            ip(host, {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("224.0.0.0/4"),
                      QStringLiteral("dev"), end.first});
            m_routedHosts.append(host);
        }
    }
}

void NetnsLab::limitRate(const QString &host, const QString &iface, const QString &rate) const
{
    // The bucket shapes only what leaves `iface`; the other direction needs a call for the peer. A
    // second call for the same interface fails, as its root qdisc is already taken.
    runOrThrow({QStringLiteral("netns"), QStringLiteral("exec"), netns(host), QStringLiteral("tc"),
                QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), iface, QStringLiteral("root"),
                QStringLiteral("tbf"), QStringLiteral("rate"), rate, QStringLiteral("burst"), QLatin1String(kRateBurst),
                QStringLiteral("latency"), QLatin1String(kRateLatency)});
}

std::unique_ptr<QProcess> NetnsLab::start(const QString &host, const QString &program,
                                          const QStringList &arguments) const
{
    auto process = std::make_unique<QProcess>();
    // Returns without waiting, so a failed start shows only in the QProcess. ip replaces itself
    // with the program, so killing the process reaches the program itself. Destroying the returned
    // object kills it if it still runs.
    process->start(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns(host), program} + arguments);
    return process;
}

NetnsScope::NetnsScope(const QString &netns)
{
    // Namespaces belong to threads, hence thread-self and not self. The way back is opened first,
    // before anything has changed.
    m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_previous < 0)
        throw std::runtime_error(systemError("open own network namespace").toStdString());
    const QByteArray path = QStringLiteral("/run/netns/%1").arg(netns).toLocal8Bit();
    const int target = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (target < 0) {
        // The text is built before close(), which may overwrite errno.
        const QString error = systemError("open ") + QString::fromLocal8Bit(path);
        ::close(m_previous);
        throw std::runtime_error(error.toStdString());
    }
    const bool switched = ::setns(target, CLONE_NEWNET) == 0;
    const QString error = switched ? QString() : systemError("setns");
    // Opens the thread's namespace again and compares it with the target, so the scope relies on
    // where the thread really is and not on the return value alone.
    const int now = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const bool verified = switched && now >= 0 && inodeOf(now) == inodeOf(target);
    if (now >= 0)
        ::close(now);
    ::close(target);
    // The destructor does not run when a constructor throws, so the thread is moved back and the
    // descriptor closed here.
    if (!verified) {
        if (switched)
            ::setns(m_previous, CLONE_NEWNET);
        ::close(m_previous);
        throw std::runtime_error(
            (QStringLiteral("cannot enter network namespace ") + netns + QStringLiteral(": ") + error).toStdString());
    }
}

// Must run on the thread that made the scope, as setns() acts on the caller. Nested scopes unwind
// inner first, each to the namespace it found.
NetnsScope::~NetnsScope()
{
    ::setns(m_previous, CLONE_NEWNET);
    ::close(m_previous);
}

} // namespace tembrel::test
