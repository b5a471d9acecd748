// Sends each payload argument as one datagram to the discovery group out of the named interface, then exits.
// Runs inside a lab namespace: netns_datagram_sender <interface> <payload>...
#include "core/services/discovery/native/multicast_socket.h"
#include "core/services/discovery/native/native_discovery_transport.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program name counts as an argument, so one interface and one payload make three entries.
    // Exit code 2 marks wrong usage, while failures at run time give 1.
    if (arguments.size() < 3) {
        std::fputs("usage: netns_datagram_sender <interface> <payload>...\n", stderr);
        return 2;
    }
    const QList<tembrel::NetInterface> listed = tembrel::lan::listInterfaces();
    const auto iface = std::find_if(listed.begin(), listed.end(),
                                    [&](const tembrel::NetInterface &i) { return i.name == arguments[1]; });
    // The address is tested here because the send loop dereferences firstUsableIPv4 without
    // checking it again.
    if (iface == listed.end() || !tembrel::lan::firstUsableIPv4(*iface)) {
        std::fprintf(stderr, "no usable interface %s\n", qPrintable(arguments[1]));
        return 1;
    }
    try {
        // Payloads start at index 2, after the program and interface names, and leave in
        // command-line order. An exception ends the loop, so payloads after the failing one are
        // not sent.
        for (qsizetype i = 2; i < arguments.size(); ++i)
            tembrel::multicast::sendOnInterface(arguments[i].toUtf8(), *iface, *tembrel::lan::firstUsableIPv4(*iface),
                                                tembrel::NativeDiscoveryTransport::kGroup,
                                                tembrel::NativeDiscoveryTransport::kPort);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "send failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
