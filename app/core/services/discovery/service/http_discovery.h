#pragma once

#include "core/services/discovery/records/http_scan_result.h"
#include "core/services/discovery/records/protocol.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// Discovery over HTTP: the "info" probe of one address, the scan of the local /24, registration with a peer and
// the reachability check of the send client. Every call makes its own clients, one per scheme it tries at once
// (one connection per host, "Connection: close", 2 s connect time-out, any certificate), and closes them when
// done. Network, TLS, time-out and
// parse failures become the negative result; nothing here throws.

namespace tembrel {

class HttpClient;

namespace HttpDiscovery {

inline constexpr quint16 kPort = TembrelProtocol::kPort;
inline constexpr std::chrono::milliseconds kConnectTimeout{2000};
inline constexpr qint64 kMaxInfoBytes = 65536;
inline constexpr int kScanChunk = 32;
inline constexpr std::chrono::milliseconds kScanProbeTimeout{1000};
inline constexpr std::chrono::milliseconds kRegisterTimeout{2000};
inline constexpr std::chrono::milliseconds kReachableTimeout{2000};

inline constexpr char kInfoPath[] = "/api/tembrel/v1/info";
inline constexpr char kRegisterPath[] = "/api/tembrel/v1/register";

// Every other address of the /24 of a dotted IPv4 address, .0 and .255 included; empty for any other text.
QStringList subnetAddresses(const QString &localIp);

// One "info" probe: status 200, a body of at most kMaxInfoBytes that is a JSON object with a non-empty
// fingerprint. The result carries the probed port and scheme.
QCoro::Task<std::optional<HttpScanResult>> probeOne(std::shared_ptr<HttpClient> client, QString scheme, QString host,
                                                    int port, std::chrono::milliseconds limit);

} // namespace HttpDiscovery

// A host and an optional port typed by a user.
struct ProbeTarget
{
    QString host;
    std::optional<int> port;

    friend bool operator==(const ProbeTarget &, const ProbeTarget &) = default;
};

// The scan of one /24. Nothing runs until listen(); cancel() (or destroying the scan) stops it at once: the chunk
// in progress is dropped and neither results nor the end are reported afterwards. Event-loop thread only.
class SubnetScan : public QObject
{
    Q_OBJECT

public:
    using ResultHandler = std::function<void(const HttpScanResult &)>;
    using ProgressHandler = std::function<void(int probed)>;
    using DoneHandler = std::function<void()>;

    SubnetScan(QStringList addresses, ProgressHandler onProgress, QStringList schemes, quint16 port,
               QObject *parent = nullptr);
    ~SubnetScan() override;

    // Probes the addresses in chunks of kScanChunk; after each chunk the successes arrive in address order, then
    // the progress. `onDone` follows the last chunk. Only the first call starts the scan.
    void listen(ResultHandler onResult, DoneHandler onDone);
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    static QCoro::Task<> run(QPointer<SubnetScan> self, std::shared_ptr<HttpClient> client);

    const QStringList m_addresses;
    const ProgressHandler m_onProgress;
    const QStringList m_schemes;
    const quint16 m_port;
    ResultHandler m_onResult;
    DoneHandler m_onDone;
    std::shared_ptr<HttpClient> m_client;
    bool m_listened = false;
    bool m_cancelled = false;
};

// The scan of the /24 of `localIp` on `port`, over "https" only when `useHttps`, else "http" only.
std::unique_ptr<SubnetScan> scanSubnet(const QString &localIp, SubnetScan::ProgressHandler onProgress, bool useHttps,
                                       quint16 port = HttpDiscovery::kPort);

// Probes a typed target on both schemes at once ("https" first when `useHttps`); the first scheme's success wins
// even when the second answers earlier. A stop requested on `halt` aborts what is in flight (no result).
QCoro::Task<std::optional<HttpScanResult>> probeSingle(QString target, int defaultPort, std::chrono::milliseconds limit,
                                                       bool useHttps = false, std::stop_token halt = {});

// Trims, drops a leading "scheme://" and everything from the first "/"; refuses IPv6 literals, ports outside 1 to
// 65535 and host names that are not letters, digits, dots and dashes.
std::optional<ProbeTarget> parseProbeTarget(const QString &text);

// POSTs the JSON object to the peer's "register" route, trying `protocol` first and then the other scheme; true
// when one of them answers 200. A stop requested on `halt` aborts what is in flight.
QCoro::Task<bool> registerWithPeer(QString address, int port, QString protocol, Json body, std::stop_token halt = {});

// Whether the peer's "info" route answers 2xx on either scheme (`protocol` first), within 2 s each.
QCoro::Task<bool> isReachable(QString address, int port, QString protocol);

} // namespace tembrel
