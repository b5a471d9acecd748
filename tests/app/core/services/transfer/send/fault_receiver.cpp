/*
 * Plays the receiving peer over HTTP on loopback, keeping connections open between requests and
 * spoiling scripted ones on purpose. Each socket's readyRead drives process(), which alternates
 * between collecting a head and consuming a body; startRequest() records the request and takes its
 * fault, and finishBody() leads to the answer. A halted connection is read no further unless a
 * delayed answer wakes it. Stored bytes, announced files and upload generations are shared by all
 * connections, so an upload can break off on one and resume on another.
 */
#include "fault_receiver.h"

#include "core/utils/sha256_hex.h"
#include "platform/json/json.h"
#include "tests/support/peers.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace tembrel::test {

namespace {

const QByteArray kApiPrefix = QByteArrayLiteral("/api/tembrel/v1/");
// Small, so that a receiver that stops reading holds the sender through TCP at once.
constexpr qint64 kSocketReadBuffer = 64 * 1024;

} // namespace

// State of one client connection across its successive requests. It stays in m_connections until
// the receiver is destroyed, even after its socket has gone, because the signal handlers and the
// delay timer refer to it.
struct FaultReceiver::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool inBody = false;
    bool halted = false; // stopped reading, or waits for ever
    qint64 remaining = 0;
    qint64 bodyRead = 0;
    qsizetype seenIndex = -1;
    // True before the first request, so that a connection closed without one records no end time.
    bool answered = true;
    std::optional<Fault> fault;
    QString fileId;
    quint64 generation = 0;
    bool offsetMismatch = false;
};

// A scripted answer with its own status discards the body; every other upload keeps what it read.
bool FaultReceiver::storesBody(const Connection &c)
{
    return !c.fault || c.fault->action != Action::Answer || c.fault->status == 0;
}

FaultReceiver::FaultReceiver()
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &FaultReceiver::onConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

// The sockets are children of m_server, which is destroyed after m_connections. Aborting and
// deleting them here lets the disconnected handler run while the state it uses still exists.
FaultReceiver::~FaultReceiver()
{
    m_server.close();
    for (auto &c : m_connections) {
        if (c->socket) {
            c->socket->abort();
            delete c->socket;
        }
    }
}

DiscoveredDevice FaultReceiver::device() const
{
    return loopbackPeer(QStringLiteral("Peer"), QStringLiteral("peer-fingerprint"), port());
}

void FaultReceiver::scriptTimes(const QString &route, int times, const Fault &fault)
{
    for (int i = 0; i < times; ++i) {
        script(route, fault);
    }
}

QList<FaultReceiver::Seen> FaultReceiver::seen(const QString &route) const
{
    QList<Seen> out;
    for (const Seen &s : m_seen) {
        if (s.route == route) {
            out << s;
        }
    }
    return out;
}

int FaultReceiver::openConnections() const
{
    int open = 0;
    for (const auto &c : m_connections) {
        open += c->socket && c->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return open;
}

void FaultReceiver::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setReadBufferSize(kSocketReadBuffer);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection *c = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { process(*c); });
        // Runs for closes started on either side, so a CloseAfter request gets an end time too.
        // The socket is deleted later because it is the sender of this very signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            if (!c->answered && c->seenIndex >= 0 && m_seen[c->seenIndex].endedMs < 0) {
                m_seen[c->seenIndex].endedMs = m_clock.elapsed();
            }
            c->halted = true;
            if (c->socket) {
                c->socket->deleteLater();
            }
        });
    }
}

// Advances one connection as far as the available bytes allow. It returns when the head is
// incomplete or no body bytes are there, and the next readyRead continues from the saved state.
// After a finished request it loops on, since the buffer may already hold the next one.
void FaultReceiver::process(Connection &c)
{
    while (!c.halted && c.socket) {
        if (!c.inBody) {
            c.buffer += c.socket->readAll();
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray head = c.buffer.left(end + 4);
            c.buffer.remove(0, end + 4);
            startRequest(c, head);
            continue;
        }
        const Action action = c.fault ? c.fault->action : Action::Answer;
        const bool cutting =
            action == Action::CloseAfter || action == Action::ResetAfter || action == Action::StopReadingAfter;
        // How much may still be read before the request ends or is cut. With a body of 1000 and
        // CloseAfter at 300, want starts at 300 and is 0 once those are read. With a body of 100
        // it is 0 at the end of the body, and the cut still happens.
        qint64 want = c.remaining;
        if (cutting) {
            want = std::min(want, c.fault->bytes - c.bodyRead);
        }
        if (want <= 0) {
            if (!cutting) {
                finishBody(c);
                continue;
            }
            c.halted = true;
            if (action == Action::CloseAfter) {
                c.socket->disconnectFromHost();
            } else if (action == Action::ResetAfter) {
                // Lingering with a zero timeout makes the close send a reset instead of an orderly
                // end. It must be set before abort(), while the descriptor is still open.
                const linger hard{1, 0};
                ::setsockopt(static_cast<int>(c.socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                c.socket->abort();
            }
            return;
        }
        QByteArray chunk;
        // Body bytes that arrived together with the head have to be used up before the socket is
        // read, or the body would get out of order.
        if (!c.buffer.isEmpty()) {
            chunk = c.buffer.left(want);
            c.buffer.remove(0, chunk.size());
        } else {
            chunk = c.socket->read(std::min(want, kSocketReadBuffer));
        }
        if (chunk.isEmpty()) {
            return;
        }
        c.remaining -= chunk.size();
        c.bodyRead += chunk.size();
        Seen &seen = m_seen[c.seenIndex];
        if (seen.route == u"upload") {
            m_uploadBytesRead += chunk.size();
            // When a newer upload of the same file has started, the bytes of the older one are
            // counted but not stored; otherwise a slow old request would append to the data of its
            // retry.
            if (!c.offsetMismatch && storesBody(c) && m_uploadGeneration.value(c.fileId) == c.generation) {
                m_stored[c.fileId] += chunk;
            }
        } else {
            seen.body += chunk;
        }
    }
}

void FaultReceiver::startRequest(Connection &c, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    Seen seen;
    // For example, /api/tembrel/v1/upload?fileId=f1&offset=5 gives the route upload and a query
    // with two items. A path without the prefix stays whole.
    seen.route = QString::fromUtf8(path.startsWith(kApiPrefix) ? path.mid(kApiPrefix.size()) : path);
    seen.query = QUrlQuery(QString::fromUtf8(question < 0 ? QByteArray() : target.mid(question + 1)));
    seen.headers = head;
    seen.atMs = m_clock.elapsed();
    qint64 length = 0;
    for (const QByteArray &line : lines) {
        // The 15 characters cut off are the field name and its colon. Without this field the
        // length stays 0, and the request ends with its head.
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    c.inBody = true;
    c.answered = false;
    c.remaining = length;
    c.bodyRead = 0;
    c.fault.reset();
    // The fault has to be taken before the upload part below, where storesBody() decides by it
    // whether stored bytes may be cut.
    if (auto &queue = m_scripts[seen.route]; !queue.empty()) {
        c.fault = queue.front();
        queue.pop_front();
    }
    if (seen.route == u"upload") {
        c.fileId = seen.query.queryItemValue(QStringLiteral("fileId"), QUrl::FullyDecoded);
        c.generation = ++m_nextGeneration;
        m_uploadGeneration[c.fileId] = c.generation;
        const qint64 offset = seen.query.queryItemValue(QStringLiteral("offset")).toLongLong();
        QByteArray &stored = m_stored[c.fileId];
        // With 100 bytes stored, offset 100 appends, offset 60 first cuts the data to 60, and
        // offset 150 would leave a gap, so its body is read but not stored. A missing offset
        // counts as 0 and starts over.
        c.offsetMismatch = offset > stored.size();
        if (!c.offsetMismatch && storesBody(c)) {
            stored.truncate(offset);
        }
    }
    m_seen << seen;
    c.seenIndex = m_seen.size() - 1;
}

void FaultReceiver::finishBody(Connection &c)
{
    c.inBody = false;
    if (!c.fault) {
        answerDefault(c);
        return;
    }
    if (c.fault->action == Action::NeverAnswer) {
        c.halted = true;
        return;
    }
    if (c.fault->delay.count() > 0) {
        c.halted = true;
        // While halted, the connection ignores readyRead, and bytes already waiting may bring no
        // further signal; hence the call of process() after the reply. If the client has gone in
        // the meantime, nothing is sent.
        QTimer::singleShot(c.fault->delay, this, [this, &c, fault = *c.fault] {
            if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState) {
                c.halted = false;
                reply(c, fault);
                process(c);
            }
        });
        return;
    }
    reply(c, *c.fault);
}

void FaultReceiver::reply(Connection &c, const Fault &fault)
{
    if (fault.action == Action::Raw) {
        // Set before the close, so that the disconnected handler does not record this request as
        // ended without an answer.
        c.answered = true;
        c.socket->write(fault.body);
        c.socket->disconnectFromHost();
    } else if (fault.action == Action::Endless) {
        answerEndlessly(c);
    } else if (fault.status == 0) {
        answerDefault(c);
    } else {
        answer(c, fault.status, fault.body);
    }
}

void FaultReceiver::answer(Connection &c, int status, const QByteArray &body)
{
    c.answered = true;
    c.socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void FaultReceiver::answerEndlessly(Connection &c)
{
    c.answered = true;
    c.socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Chunks as fast as the client takes them, a few in flight at a time, until the bound.
    static const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, ' ') + "\r\n";
    // Shared by both copies of the lambda, the connected one and the one called directly. A chunk
    // takes 65545 bytes with its framing, so the 256th passes the bound of 16777216; the
    // connection then closes without the final empty chunk.
    auto written = std::make_shared<qint64>(0);
    QTcpSocket *socket = c.socket;
    const auto more = [socket, written] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size()) {
            if (*written >= kEndlessAnswerBytes) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(chunk);
            *written += chunk.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

void FaultReceiver::answerDefault(Connection &c)
{
    const Seen &seen = m_seen[c.seenIndex];
    const QString &route = seen.route;
    if (route == u"info" || route == u"cancel") {
        answer(c, 200, R"({"alias":"Peer","fingerprint":"peer-fingerprint"})");
    } else if (route == u"prepare-upload") {
        const auto request = json::parse(seen.body);
        Json files = Json::object();
        m_announced.clear();
        if (request && request->is_object() && (*request)["files"].is_object()) {
            for (const auto &[id, file] : (*request)["files"].items()) {
                Announced entry;
                entry.fileName = QString::fromStdString(file.value("fileName", std::string()));
                entry.size = file.value("size", qint64(0));
                entry.fileType = QString::fromStdString(file.value("fileType", std::string()));
                entry.sha256 = QString::fromStdString(file.value("sha256", std::string()));
                entry.relativePath = QString::fromStdString(file.value("relativePath", std::string()));
                m_announced.emplace_back(QString::fromStdString(id), entry);
                m_stored[QString::fromStdString(id)] = prefill;
                // The entry was just appended, so size() - 1 is its place in the announcement.
                // With omitTokenOf unset the comparison is true, and each file gets a token.
                if (omitTokenOf != m_announced.size() - 1) {
                    files[id] = tokenOverride ? tokenOverride->toStdString() : "token-" + std::to_string(++m_nextToken);
                }
            }
        }
        answer(c, 200, json::dumpBytes(Json{{"sessionId", sessionId.toStdString()}, {"files", files}}));
    } else if (route == u"upload") {
        const QByteArray &stored = m_stored[c.fileId];
        // Stays -1 for a file that was not announced. No stored length equals that, so such an
        // upload is answered with 400.
        qint64 size = -1;
        for (const auto &[id, entry] : m_announced) {
            size = id == c.fileId ? entry.size : size;
        }
        if (c.offsetMismatch) {
            answer(c, 409, json::dumpBytes(Json{{"error", "offset_mismatch"}, {"received", stored.size()}}));
        } else if (stored.size() == size) {
            answer(c, 200,
                   json::dumpBytes(Json{{"received", stored.size()}, {"sha256", sha256Hex(stored).toStdString()}}));
        } else {
            answer(c, 400, R"({"error":"request_ended_early"})");
        }
    } else if (route == u"upload-status") {
        const QString fileId = seen.query.queryItemValue(QStringLiteral("fileId"), QUrl::FullyDecoded);
        bool active = false;
        for (const auto &other : m_connections) {
            // Counts a connection that is still taking in the newest upload of this file. The
            // asking connection may have carried that upload earlier, but finishBody() has cleared
            // its inBody by now. An upload that stopped reading is halted and does not count.
            active = active || (other->socket && other->inBody && !other->halted && other->fileId == fileId &&
                                other->generation == m_uploadGeneration.value(fileId));
        }
        answer(c, 200,
               json::dumpBytes(
                   Json{{"received", m_stored.value(fileId).size()}, {"active", statusActive.value_or(active)}}));
    } else {
        answer(c, 404, R"({"error":"not_found"})");
    }
}

} // namespace tembrel::test
