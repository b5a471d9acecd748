#pragma once

#include "core/services/discovery/records/discovered_device.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>

#include <chrono>
#include <deque>
#include <map>

namespace tembrel::test {

// A receiver for send-client tests on 127.0.0.1 with scriptable faults per route. Without a script it behaves like a
// plain receiver: prepare-upload gives a session and one token per file, uploads are stored (with offsets) and
// answered with the SHA-256 of the stored bytes, upload-status reports the stored length. Each scripted fault is
// used by one request of its route, in the order scripted.
class FaultReceiver : public QObject
{
    Q_OBJECT

public:
    enum class Action {
        Answer,           // read the whole body, then answer `status` with `body`
        CloseAfter,       // read `bytes` of the body (kept as received), then close the connection
        ResetAfter,       // the same, then reset the connection
        StopReadingAfter, // read `bytes`, then read nothing more and never answer
        NeverAnswer,      // read the whole body (kept) and never answer
        Raw,              // read the whole body, then write `body` as it stands (any head included) and close
        Endless,          // read the whole body, then answer 200 with a chunked body that does not end (the
                          // receiver closes after kEndlessAnswerBytes, far more than any answer the client takes)
    };
    static constexpr qint64 kEndlessAnswerBytes = 16LL * 1024 * 1024;
    struct Fault
    {
        Action action = Action::Answer;
        int status = 0; // 0: the default answer of the route
        QByteArray body;
        std::chrono::milliseconds delay{0}; // before the answer
        qint64 bytes = 0;
    };
    struct Seen
    {
        QString route;
        QUrlQuery query;
        QByteArray headers;  // the raw head
        QByteArray body;     // as far as it was read
        qint64 atMs = 0;     // arrival on the receiver's clock
        qint64 endedMs = -1; // when the client closed the connection, while the request was unanswered
    };
    struct Announced
    {
        QString fileName;
        qint64 size = 0;
        QString fileType;
        QString sha256;
        QString relativePath;
    };

    FaultReceiver();
    ~FaultReceiver() override;

    // The peer as the send client sees it.
    DiscoveredDevice device() const;
    quint16 port() const { return m_server.serverPort(); }

    // Route names: "info", "prepare-upload", "upload", "upload-status", "cancel".
    void script(const QString &route, Fault fault) { m_scripts[route].push_back(std::move(fault)); }
    void scriptTimes(const QString &route, int times, const Fault &fault);

    QList<Seen> seen(const QString &route) const;
    int count(const QString &route) const { return static_cast<int>(seen(route).size()); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // Stored bytes and announced entries of the last prepare-upload, by file id in announcement order.
    QByteArray stored(const QString &fileId) const { return m_stored.value(fileId); }
    const std::vector<std::pair<QString, Announced>> &announced() const { return m_announced; }
    QString sessionId = QStringLiteral("session-1");
    // Stored for every file announced by the next prepare-upload, as if an earlier attempt had left it.
    QByteArray prefill;
    // Overrides of the default prepare-upload answer's values, for the hardening tests.
    std::optional<QString> tokenOverride;
    // The announced file (by its place in the announcement) whose token the prepare-upload answer leaves out.
    std::optional<size_t> omitTokenOf;
    // What upload-status reports as "active"; none: whether an upload of the file is open and still being read.
    std::optional<bool> statusActive;
    // Body bytes read from the current upload requests (moves while bytes flow).
    qint64 uploadBytesRead() const { return m_uploadBytesRead; }
    int openConnections() const;

private:
    struct Connection;
    void onConnection();
    void process(Connection &c);
    void startRequest(Connection &c, const QByteArray &head);
    void finishBody(Connection &c);
    void answer(Connection &c, int status, const QByteArray &body);
    void answerDefault(Connection &c);
    void reply(Connection &c, const Fault &fault);
    void answerEndlessly(Connection &c);
    static bool storesBody(const Connection &c);

    QTcpServer m_server;
    QElapsedTimer m_clock;
    std::map<QString, std::deque<Fault>> m_scripts;
    QList<Seen> m_seen;
    QHash<QString, QByteArray> m_stored;
    std::vector<std::pair<QString, Announced>> m_announced;
    std::vector<std::unique_ptr<Connection>> m_connections;
    qint64 m_uploadBytesRead = 0;
    // The newest upload request per file id; older ones no longer store what they read.
    QHash<QString, quint64> m_uploadGeneration;
    quint64 m_nextGeneration = 0;
    int m_nextToken = 0;
};

} // namespace tembrel::test
