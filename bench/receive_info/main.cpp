// Info requests per second that our receive server answers on loopback under wrk (4 threads, 64 connections, kept
// alive), with the latency wrk sees. The server runs in a process of its own, as in the transfer benchmark.
//
//   bench_receive_info                            runs wrk against a fresh server and prints "name: value unit" lines
//   bench_receive_info receive <dir> <settings>   (internal role)

#include "bench/transfer_e2e/e2e_receiver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kStartLimitMs = 30'000;
constexpr int kWrkLimitMs = 60'000;
const QStringList kWrkArguments{QStringLiteral("-t4"), QStringLiteral("-c64"), QStringLiteral("-d10s"),
                                QStringLiteral("--latency")};

// wrk's latency figure ("812.00us", "1.20ms", "2.00s") in milliseconds.
double milliseconds(const QString &figure)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^([0-9.]+)(us|ms|s)$")).match(figure);
    if (!m.hasMatch())
        return -1;
    const double value = m.captured(1).toDouble();
    return m.captured(2) == u"us" ? value / 1000 : m.captured(2) == u"s" ? value * 1000 : value;
}

int run()
{
    QTemporaryDir dir;
    QProcess receiver;
    receiver.setStandardOutputFile(QProcess::nullDevice());
    receiver.setReadChannel(QProcess::StandardError);
    receiver.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("receive"), dir.filePath(QStringLiteral("received")),
                    dir.filePath(QStringLiteral("settings.json"))});
    QByteArray announced;
    while (!announced.contains('\n') && receiver.waitForReadyRead(kStartLimitMs))
        announced += receiver.readAllStandardError();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(announced));
    if (!port.hasMatch()) {
        std::fprintf(stderr, "the receiver did not start: %s\n", announced.constData());
        return 1;
    }
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"),
              kWrkArguments +
                  QStringList{QStringLiteral("http://127.0.0.1:%1/api/tembrel/v1/info").arg(port.captured(1))});
    const bool ran = wrk.waitForFinished(kWrkLimitMs) && wrk.exitCode() == 0;
    receiver.kill();
    receiver.waitForFinished();
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    const QRegularExpressionMatch rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    if (!ran || !rate.hasMatch()) {
        std::fprintf(stderr, "wrk failed: %s%s\n", qPrintable(out), wrk.readAllStandardError().constData());
        return 1;
    }
    std::printf("info_requests_per_second_wrk_4t_64c: %.0f req/s\n", rate.captured(1).toDouble());
    for (const char *percentile : {"50%", "99%"}) {
        const QRegularExpressionMatch latency =
            QRegularExpression(
                QStringLiteral("\\s%1\\s+(\\S+)").arg(QRegularExpression::escape(QLatin1String(percentile))))
                .match(out);
        if (latency.hasMatch())
            std::printf("info_latency_p%.2s_wrk_4t_64c: %.2f ms\n", percentile, milliseconds(latency.captured(1)));
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == u"receive")
        return tembrel::bench::runReceiver(arguments[2], arguments[3], false);
    return run();
}
