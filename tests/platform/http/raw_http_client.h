#pragma once

#include "tests/support/wait_until.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tembrel::test {

// Test servers listen here only: nothing outside this machine can reach them.
inline const QHostAddress kLoopback{QHostAddress::LocalHost};

struct RawResponse
{
    int status = 0;
    std::string body;
    bool keepAlive = true;
    std::string header(const char *name) const
    {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : std::string(it->value());
    }
    boost::beast::http::fields fields;
};

// A test client on a raw socket (plain or TLS, any certificate accepted): it writes exactly the bytes it is given
// and parses answers itself, so framing faults of the server show. A local address (another loopback one, such as
// 127.0.0.2) makes the server see the request coming from there. A lab's server is reached at its own address.
class RawHttpClient
{
public:
    RawHttpClient(quint16 port, bool tls, const QHostAddress &local = QHostAddress(),
                  const QHostAddress &server = kLoopback)
    {
        if (tls) {
            auto *socket = new QSslSocket;
            if (!local.isNull())
                socket->bind(local);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->connectToHostEncrypted(server.toString(), port);
            m_socket.reset(socket);
            waitUntil(
                [socket] { return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState; },
                std::chrono::seconds(10));
            m_connected = socket->isEncrypted();
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            if (!local.isNull())
                m_socket->bind(local);
            m_socket->connectToHost(server, port);
            waitUntil(
                [this] {
                    return m_socket->state() == QAbstractSocket::ConnectedState ||
                           m_socket->state() == QAbstractSocket::UnconnectedState;
                },
                std::chrono::seconds(10));
            m_connected = m_socket->state() == QAbstractSocket::ConnectedState;
        }
    }

    bool connected() const { return m_connected; }
    QTcpSocket &socket() { return *m_socket; }
    void send(const QByteArray &bytes) { m_socket->write(bytes); }

    // Reads one answer; none when the connection closed or nothing complete came within the time-out.
    std::optional<RawResponse> read(bool headRequest = false, int timeoutMs = 10000)
    {
        boost::beast::http::response_parser<boost::beast::http::string_body> parser;
        parser.eager(true);
        parser.skip(headRequest);
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        const bool done = waitUntil(
            [&] {
                m_buffer.append(m_socket->readAll());
                while (!m_buffer.isEmpty() && !parser.is_done()) {
                    boost::system::error_code ec;
                    const std::size_t used =
                        parser.put(boost::asio::buffer(m_buffer.constData(), std::size_t(m_buffer.size())), ec);
                    m_buffer.remove(0, qsizetype(used));
                    if (ec == boost::beast::http::error::need_more)
                        break;
                    if (ec)
                        return true;
                }
                return parser.is_done() || m_socket->state() != QAbstractSocket::ConnectedState;
            },
            std::chrono::milliseconds(timeoutMs));
        if (!done || !parser.is_done())
            return std::nullopt;
        RawResponse response;
        const auto message = parser.release();
        response.status = int(message.result_int());
        response.body = message.body();
        response.keepAlive = message.keep_alive();
        response.fields = message.base();
        return response;
    }

    // True when the server closed the connection within the time-out.
    bool waitClosed(int timeoutMs = 10000)
    {
        return waitUntil(
            [this] {
                m_buffer.append(m_socket->readAll());
                return m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            std::chrono::milliseconds(timeoutMs));
    }

    QByteArray takeReceived()
    {
        m_buffer.append(m_socket->readAll());
        return std::exchange(m_buffer, {});
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_connected = false;
};

} // namespace tembrel::test
