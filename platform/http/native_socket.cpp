/*
 * Makes POSIX socket calls on a handle narrowed to an int descriptor, keeping no state and
 * ignoring failures in setKeepAlive() and shutWrite().
 */
#include "platform/http/native_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tembrel::native_socket {

void setKeepAlive(qintptr socket, int idleSeconds, int intervalSeconds, int probes)
{
    const int fd = static_cast<int>(socket);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(int));
}

quint32 peerIPv4(qintptr socket)
{
    // A longer IPv6 address is cut to fit this struct, but its family field still arrives, so the
    // check below rejects it.
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(static_cast<int>(socket), reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return 0;
    return ntohl(peer.sin_addr.s_addr);
}

qint64 sendSome(qintptr socket, const char *data, qint64 length)
{
    for (;;) {
        // MSG_DONTWAIT keeps the call from blocking whatever the socket's mode; MSG_NOSIGNAL turns
        // a write to a closed peer into an error instead of a SIGPIPE, which would by default end
        // the process.
        const ssize_t sent =
            ::send(static_cast<int>(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        // A signal interrupted the call before any byte was sent, so repeating it sends nothing
        // twice.
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void shutWrite(qintptr socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

int close(qintptr socket)
{
    return ::close(static_cast<int>(socket)) == 0 ? 0 : errno;
}

} // namespace tembrel::native_socket
