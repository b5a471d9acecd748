/*
 * Finds and contacts peers over HTTP: fetches and validates their info answer, sweeps a subnet,
 * and posts this device's identity to a peer. The info probes for the sweep and for a typed target
 * share one path: build the request, send it, then turn the JSON body into a result, with a
 * failure or an unusable answer becoming an empty one. Coroutines start their requests together
 * and await them in a fixed order, so results follow address or scheme order and not arrival
 * order. Ending early works by closing the client, which makes pending requests return; the sweep
 * also rechecks that its owner still exists and is not cancelled after it resumes.
 */
#include "core/services/discovery/service/http_discovery.h"

#include "core/services/discovery/records/peer_field_limits.h"
#include "core/services/discovery/records/protocol.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/http/client/http_client.h"
#include "platform/log/log.h"

#include <QRegularExpression>
#include <QUrl>

#include <vector>

namespace tembrel {

namespace {

const QString kHttp = QStringLiteral("http");
const QString kHttps = QStringLiteral("https");

void logHttpDiscovery(const QString &message)
{
    logLine(QStringLiteral("http-discovery"), message);
}

// No connection is kept for reuse: every probe opens and closes its own.
std::shared_ptr<HttpClient> makeDiscoveryClient()
{
    HttpClientOptions options;
    options.connectTimeout = HttpDiscovery::kConnectTimeout;
    options.maxConnectionsPerHost = 1;
    options.idleTimeout = std::chrono::seconds(0);
    // Closing on the last release aborts what is still in flight; deletion waits for the loop, since a call may
    // be reporting to the client at that moment.
    return std::shared_ptr<HttpClient>(new HttpClient(options), [](HttpClient *client) {
        client->close();
        client->deleteLater();
    });
}

QByteArray urlOf(const QString &scheme, const QString &host, int port, const char *path)
{
    return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port).arg(QLatin1String(path))).toEncoded();
}

// The preferred scheme first: "https" for the protocol text "https", otherwise "http".
QStringList schemesFor(const QString &protocol)
{
    // The comparison is exact, so "HTTPS" in capitals puts http first. Both schemes are in the
    // list either way; only the order changes.
    return protocol == kHttps ? QStringList{kHttps, kHttp} : QStringList{kHttp, kHttps};
}

HttpClientRequest infoRequest(const QString &scheme, const QString &host, int port, std::chrono::milliseconds limit)
{
    HttpClientRequest request;
    request.url = urlOf(scheme, host, port, HttpDiscovery::kInfoPath);
    request.timeout = limit;
    request.closeConnection = true;
    return request;
}

std::optional<HttpScanResult> readInfo(const QByteArray &body, const QString &scheme, const QString &host, int port)
{
    const std::optional<Json> parsed = json::parse(body);
    // A body that is not JSON, or is JSON but not an object (a list or a bare number), counts as
    // no peer.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &info = *parsed;
    const QString fingerprint = PeerFieldLimits::fingerprint(json::looseText(info, "fingerprint").value_or(QString()));
    // The fingerprint is the one field without a fallback: absent, or empty after PeerFieldLimits
    // has handled it, it rejects the whole answer.
    if (fingerprint.isEmpty())
        return std::nullopt;
    HttpScanResult result;
    // Address, port and, further down, protocol come from the probe that succeeded and not from
    // the body, so they name an endpoint that has just answered.
    result.ip = host;
    result.port = port;
    result.fingerprint = fingerprint;
    result.alias = PeerFieldLimits::alias(json::looseText(info, "alias").value_or(QStringLiteral("Unknown")));
    result.deviceModel = PeerFieldLimits::clamp(
        json::looseText(info, "deviceModel").value_or(QStringLiteral("Unknown")), PeerFieldLimits::kModelMax);
    result.deviceType = TemDeviceTypeX::fromWire(json::looseText(info, "deviceType"));
    result.protocol = scheme;
    // A peer that names no version is given this system's own protocol version.
    result.version =
        PeerFieldLimits::version(json::looseText(info, "version").value_or(QLatin1String(TembrelProtocol::kVersion)));
    result.download = json::looseBool(info, "download").value_or(false);
    result.avatarHash = PeerFieldLimits::avatarHash(json::looseText(info, "avatarHash").value_or(QString()));
    result.emoji = PeerFieldLimits::emoji(json::looseText(info, "emoji").value_or(QString()));
    result.colorTag = PeerFieldLimits::colorTag(json::looseText(info, "colorTag").value_or(QString()));
    return result;
}

// The first success among tasks started together, taken in their order.
QCoro::Task<std::optional<HttpScanResult>> firstSuccess(std::vector<QCoro::Task<std::optional<HttpScanResult>>> probes)
{
    // Awaiting in order means a later success waits until the earlier tasks have ended. If the
    // first fails after 1 s and the second succeeded after 50 ms, the result comes after 1 s.
    for (auto &probe : probes) {
        if (std::optional<HttpScanResult> result = co_await std::move(probe))
            co_return result;
    }
    co_return std::nullopt;
}

} // namespace

namespace HttpDiscovery {

QStringList subnetAddresses(const QString &localIp)
{
    const QStringList parts = localIp.split(QLatin1Char('.'));
    // Only the number of parts is checked here, not that each is a number from 0 to 255.
    if (parts.size() != 4)
        return {};
    const QString prefix = parts.mid(0, 3).join(QLatin1Char('.'));
    QStringList addresses;
    for (int n = 0; n <= 255; ++n) {
        const QString address = prefix + QLatin1Char('.') + QString::number(n);
        if (address != localIp)
            addresses.append(address);
    }
    return addresses;
}

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended; references to temporaries would dangle after the first suspension.
QCoro::Task<std::optional<HttpScanResult>> probeOne(std::shared_ptr<HttpClient> client, QString scheme, QString host,
                                                    int port, std::chrono::milliseconds limit)
{
    HttpClientRequest request = infoRequest(scheme, host, port, limit);
    request.maxResponseBytes = kMaxInfoBytes;
    const HttpClientResult answer = co_await client->send(std::move(request));
    // Another 2xx status is refused too, unlike in isReachable. A body of exactly kMaxInfoBytes
    // still passes.
    if (!answer.ok() || answer.response.status != 200 || answer.response.body.size() > kMaxInfoBytes)
        co_return std::nullopt;
    co_return readInfo(answer.response.body, scheme, host, port);
}

} // namespace HttpDiscovery

SubnetScan::SubnetScan(QStringList addresses, ProgressHandler onProgress, QStringList schemes, quint16 port,
                       QObject *parent)
    : QObject(parent), m_addresses(std::move(addresses)), m_onProgress(std::move(onProgress)),
      m_schemes(std::move(schemes)), m_port(port)
{
}

SubnetScan::~SubnetScan()
{
    // Closes the client, so a run() still waiting on probes wakes up, finds its QPointer empty and
    // leaves without touching this object.
    cancel();
}

void SubnetScan::listen(ResultHandler onResult, DoneHandler onDone)
{
    // After cancel() the call is ignored altogether: the handlers are not stored and onDone is not
    // called.
    if (m_listened || m_cancelled)
        return;
    m_listened = true;
    m_onResult = std::move(onResult);
    m_onDone = std::move(onDone);
    // With nothing to probe, onDone runs inside this call, before listen() returns, and no
    // progress is reported. The caller must have its own state ready by then.
    if (m_addresses.isEmpty()) {
        if (m_onDone)
            m_onDone();
        return;
    }
    m_client = makeDiscoveryClient();
    spawn(QStringLiteral("http-discovery"), run(QPointer<SubnetScan>(this), m_client));
}

void SubnetScan::cancel()
{
    // The flag is set before the client closes, so whatever the closing wakes already sees the
    // scan as cancelled. Taking the client out of the member first keeps a second cancel(), such
    // as the destructor's, from closing it again.
    m_cancelled = true;
    if (auto client = std::exchange(m_client, nullptr))
        client->close();
}

QCoro::Task<> SubnetScan::run(QPointer<SubnetScan> self, std::shared_ptr<HttpClient> client)
{
    // Copied before the first co_await, because the scan may be destroyed during a wait and self
    // would then be null.
    const QStringList addresses = self->m_addresses;
    const QStringList schemes = self->m_schemes;
    const quint16 port = self->m_port;
    // To be asked after each wait and each handler call, since either may leave the scan cancelled
    // or destroyed.
    const auto current = [&self] { return self && !self->m_cancelled; };
    try {
        for (qsizetype begin = 0; begin < addresses.size(); begin += HttpDiscovery::kScanChunk) {
            // With 255 addresses there are seven chunks of 32 and a last one of 31, so the
            // reported progress is 32, 64 and so on up to 224, then 255.
            const qsizetype end = std::min<qsizetype>(begin + HttpDiscovery::kScanChunk, addresses.size());
            std::vector<QCoro::Task<std::optional<HttpScanResult>>> chunk;
            for (qsizetype i = begin; i < end; ++i) {
                std::vector<QCoro::Task<std::optional<HttpScanResult>>> attempts;
                for (const QString &scheme : schemes)
                    attempts.push_back(
                        HttpDiscovery::probeOne(client, scheme, addresses[i], port, HttpDiscovery::kScanProbeTimeout));
                // The chunk's probes are all under way before the first is awaited below, so a
                // chunk lasts about as long as its slowest probe and not as long as their sum.
                chunk.push_back(firstSuccess(std::move(attempts)));
            }
            std::vector<HttpScanResult> found;
            for (auto &probe : chunk) {
                if (std::optional<HttpScanResult> result = co_await std::move(probe))
                    found.push_back(std::move(*result));
            }
            // Leaving here needs no close: a cancelled or destroyed scan has already closed the
            // client in cancel().
            if (!current())
                co_return;
            for (const HttpScanResult &result : found) {
                // The handler for the previous result may have cancelled or destroyed the scan, so
                // each delivery checks again.
                if (!current())
                    co_return;
                if (self->m_onResult)
                    self->m_onResult(result);
            }
            if (!current())
                co_return;
            if (self->m_onProgress)
                self->m_onProgress(static_cast<int>(end));
        }
    } catch (const std::exception &error) {
        // An exception, also one thrown by a handler, ends the scan early, but control falls
        // through to the code below and the end is still reported.
        logHttpDiscovery(QStringLiteral("scan failed: ") + errorText(error));
    }
    client->close();
    if (current()) {
        // Released before onDone, so a cancel() from inside the handler finds no client to close.
        // The handler call comes last because it may destroy the scan, and nothing of self is used
        // after it.
        self->m_client.reset();
        if (self->m_onDone)
            self->m_onDone();
    }
}

std::unique_ptr<SubnetScan> scanSubnet(const QString &localIp, SubnetScan::ProgressHandler onProgress, bool useHttps,
                                       quint16 port)
{
    return std::make_unique<SubnetScan>(HttpDiscovery::subnetAddresses(localIp), std::move(onProgress),
                                        QStringList{useHttps ? kHttps : kHttp}, port);
}

QCoro::Task<std::optional<HttpScanResult>> probeSingle(QString target, int defaultPort, std::chrono::milliseconds limit,
                                                       bool useHttps, std::stop_token halt)
{
    const std::optional<ProbeTarget> parsed = parseProbeTarget(target);
    // A stop requested beforehand ends the call before a client is made.
    if (!parsed || halt.stop_requested())
        co_return std::nullopt;
    // A client per scheme: the per-host limit would otherwise hold the second probe back until the first ends.
    std::vector<std::shared_ptr<HttpClient>> clients;
    std::vector<QCoro::Task<std::optional<HttpScanResult>>> probes;
    for (const QString &scheme : schemesFor(useHttps ? kHttps : kHttp)) {
        clients.push_back(makeDiscoveryClient());
        // A port typed in the target wins over defaultPort. Each probe starts here, so both
        // schemes run side by side.
        probes.push_back(
            HttpDiscovery::probeOne(clients.back(), scheme, parsed->host, parsed->port.value_or(defaultPort), limit));
    }
    // Closing wakes the waiting probes on a later turn of the loop, never inside the stop request itself.
    const std::stop_callback abortOnHalt(halt, [raw = &clients] {
        // The callback points at the local vector, which must be declared before it: locals are
        // destroyed in reverse order, so the callback is unregistered while the vector still
        // exists.
        for (const auto &client : *raw)
            client->close();
    });
    std::optional<HttpScanResult> result = co_await firstSuccess(std::move(probes));
    // When the preferred scheme succeeded, the other probe may still be running; closing its
    // client aborts it.
    for (const auto &client : clients)
        client->close();
    co_return result;
}

std::optional<ProbeTarget> parseProbeTarget(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://"));
    // One letter or digit, up to 251 further characters and a closing letter or digit allow at
    // most 253 characters. A leading or trailing dot or dash is refused.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?$"));
    QString rest = text.trimmed();
    rest.remove(scheme);
    rest = rest.section(QLatin1Char('/'), 0, 0);
    // Two or more colons mean a bare IPv6 address, whose last group could otherwise be taken for a
    // port.
    if (rest.isEmpty() || rest.startsWith(QLatin1Char('[')) || rest.count(QLatin1Char(':')) >= 2)
        return std::nullopt;
    ProbeTarget target;
    target.host = rest;
    if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon >= 0) {
        bool ok = false;
        const int port = rest.mid(colon + 1).toInt(&ok);
        if (!ok || port < PeerFieldLimits::kMinPort || port > PeerFieldLimits::kMaxPort)
            return std::nullopt;
        target.host = rest.left(colon);
        target.port = port;
    }
    // The pattern needs at least one character, so ":8080", which has a valid port but no host,
    // ends here.
    if (!hostName.match(target.host).hasMatch())
        return std::nullopt;
    return target;
}

QCoro::Task<bool> registerWithPeer(QString address, int port, QString protocol, Json body, std::stop_token halt)
{
    try {
        const std::shared_ptr<HttpClient> client = makeDiscoveryClient();
        // Closing wakes the waiting request on a later turn of the loop, never inside the stop request itself.
        const std::stop_callback abortOnHalt(halt, [raw = client.get()] { raw->close(); });
        const QByteArray payload = json::dumpBytes(body);
        // The schemes are tried one after the other, so a single client with one connection per
        // host is enough here, and a silent peer can take up to two kRegisterTimeout periods.
        for (const QString &scheme : schemesFor(protocol)) {
            HttpClientRequest request;
            request.method = QByteArrayLiteral("POST");
            request.url = urlOf(scheme, address, port, HttpDiscovery::kRegisterPath);
            request.headers.set(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
            request.body = payload;
            request.timeout = HttpDiscovery::kRegisterTimeout;
            request.maxResponseBytes = HttpDiscovery::kMaxInfoBytes;
            request.closeConnection = true;
            const HttpClientResult answer = co_await client->send(std::move(request));
            if (!answer.ok()) {
                logHttpDiscovery(QStringLiteral("register with %1 via %2 failed: %3")
                                     .arg(address, scheme, answer.error->describe()));
                continue;
            }
            // Another status is not logged; the loop moves on to the other scheme, and after the
            // last one the result is false.
            if (answer.response.status == 200) {
                client->close();
                co_return true;
            }
        }
        client->close();
    } catch (const std::exception &error) {
        logHttpDiscovery(QStringLiteral("register with %1 failed: %2").arg(address, errorText(error)));
    }
    co_return false;
}

QCoro::Task<bool> isReachable(QString address, int port, QString protocol)
{
    std::vector<std::shared_ptr<HttpClient>> clients;
    std::vector<std::shared_ptr<HttpCall>> attempts;
    for (const QString &scheme : schemesFor(protocol)) {
        // Only the status counts; the cap keeps a peer from streaming into memory for the whole limit.
        HttpClientRequest request = infoRequest(scheme, address, port, HttpDiscovery::kReachableTimeout);
        request.maxResponseBytes = HttpDiscovery::kMaxInfoBytes;
        clients.push_back(makeDiscoveryClient());
        // Both requests start in this loop, and the awaiting comes afterwards, so the second
        // scheme's time limit runs alongside the first's.
        attempts.push_back(clients.back()->start(std::move(request)));
    }
    bool reachable = false;
    for (const auto &attempt : attempts) {
        const HttpClientResult answer = co_await attempt->result();
        // Any 2xx will do and the body is not parsed, so a peer counts as reachable even if its
        // info would be refused by readInfo.
        if (answer.ok() && answer.response.status >= 200 && answer.response.status <= 299) {
            reachable = true;
            break;
        }
    }
    for (const auto &client : clients)
        client->close();
    co_return reachable;
}

} // namespace tembrel
