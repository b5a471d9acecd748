// The real receive server with the browser routes on, for the page's browser tests. Usage:
//   web_receiver_test_server <receive folder> <asset folder> [pin] [free bytes]
// With free bytes, the receive folder's volume reports that much free space (a full disk, for instance).
// Prints "port <n>" once listening and runs until its standard input closes.
#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/web/web_receiver_routes.h"
#include "platform/async/guard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: web_receiver_test_server <receive folder> <asset folder> [pin] [free bytes]\n");
        return 2;
    }
    tembrel::TransferHttpServer server(args.at(1), 0, nullptr);
    server.setBindAddress(QHostAddress(QHostAddress::LocalHost));
    tembrel::WebReceiverConfig config;
    config.assetsDir = args.at(2);
    if (args.size() > 4) {
        const qint64 free = args.at(4).toLongLong();
        config.freeSpace = [free](const QString &) { return std::optional<qint64>(free); };
    }
    tembrel::installWebReceiverRoutes(server, config);
    server.setWebReceiverEnabled(true);
    if (args.size() > 3 && !args.at(3).isEmpty())
        server.setActivePin(args.at(3));

    tembrel::spawn(QStringLiteral("test-server"), [](QPointer<tembrel::TransferHttpServer> s) -> QCoro::Task<> {
        co_await s->start();
        if (!s)
            co_return;
        std::printf("port %u\n", unsigned(s->actualPort()));
        std::fflush(stdout);
    }(&server));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
