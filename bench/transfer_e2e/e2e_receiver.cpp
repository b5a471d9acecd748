#include "bench/transfer_e2e/e2e_receiver.h"

#include "core/services/security/tls_certificate.h"
#include "core/services/transfer/receive/transfer_http_server.h"
#include "platform/errors/error_text.h"
#include "platform/settings/settings_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace tembrel::bench {

int runReceiver(const QString &receiveDir, const QString &settingsPath, bool https)
{
    SettingsStore settings(settingsPath);
    TransferHttpServer server(receiveDir, 0, &settings);
    if (https) {
        server.setSecurityContext(tls_certificate::generateMaterial(std::nullopt).buildServerContext());
    }
    int code = 0;
    auto start = [&]() -> QCoro::Task<> {
        try {
            co_await server.start();
            std::fprintf(stderr, "port %d\n", int(server.actualPort()));
        } catch (...) {
            std::fprintf(stderr, "receiver failed to start: %s\n", qPrintable(errorText(std::current_exception())));
            code = 1;
            QCoreApplication::quit();
        }
    };
    QTimer::singleShot(0, qApp, [&] { start(); });
    QCoreApplication::exec();
    return code;
}

} // namespace tembrel::bench
