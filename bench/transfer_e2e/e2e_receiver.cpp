/*
 * Holds both ends of a receiver process: the server loop that runs inside it and the code that
 * launches it from outside. They are joined by one stderr line, "port <n>", which runReceiver
 * prints and startReceiverProcess waits for, so its format must change on both sides together.
 * freshReceiverFolders has to run before the launch, since it deletes the receive folder and the
 * settings file.
 */
#include "bench/transfer_e2e/e2e_receiver.h"

#include "bench/support/ceilings.h"
#include "core/services/security/tls_certificate.h"
#include "core/services/transfer/receive/transfer_http_server.h"
#include "platform/errors/error_text.h"
#include "platform/settings/settings_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace tembrel::bench {
namespace {

constexpr int kStartLimitMs = 30'000;

} // namespace

int runReceiver(const QString &receiveDir, const QString &settingsPath, bool https)
{
    SettingsStore settings(settingsPath);
    // The server gets the address of `settings`, which is declared first so that it is destroyed
    // last. With port 0 the real number is known only after start().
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
    // After a successful start nothing here quits the loop, so it runs until the process is
    // killed.
    QCoreApplication::exec();
    return code;
}

ReceiverFolders freshReceiverFolders(const QDir &root)
{
    ReceiverFolders folders{root.filePath(QStringLiteral("received")), root.filePath(QStringLiteral("settings.json"))};
    QDir(folders.receiveDir).removeRecursively();
    QDir().mkpath(folders.receiveDir);
    QFile::remove(folders.settingsPath);
    settle();
    return folders;
}

QByteArray startReceiverProcess(QProcess &receiver, const QString &program, const QStringList &arguments,
                                const QString &logPath)
{
    // The log goes to a file: a pipe nobody reads during the send would stall the receiver.
    receiver.setStandardOutputFile(logPath);
    receiver.setReadChannel(QProcess::StandardError);
    receiver.start(program, arguments);
    QByteArray port;
    // Buffered lines are used up before waiting, because waitForReadyRead reports only new data.
    // The 30 s limit applies to each wait, and a timeout or an exit ends the loop with `port`
    // empty.
    while (port.isEmpty() && (receiver.canReadLine() || receiver.waitForReadyRead(kStartLimitMs))) {
        const QByteArray line = receiver.readLine().trimmed();
        if (line.startsWith("port "))
            port = line.mid(5);
        else if (!line.isEmpty())
            std::fprintf(stderr, "receiver: %s\n", line.constData());
    }
    if (port.isEmpty()) {
        receiver.kill();
        receiver.waitForFinished();
    }
    return port;
}

} // namespace tembrel::bench
