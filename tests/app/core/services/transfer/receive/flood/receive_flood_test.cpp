// The receive server in a network namespace of its own while a flooder host keeps 2,000 slow connections coming
// (request heads that never end, or bodies that trickle in), from one address or from nine: a peer host's info probe
// every second still answers quickly, and the peer's 100 MiB upload arrives verified meanwhile.
#include "tests/app/core/services/transfer/receive/server_fixture.h"
#include "tests/support/netns/netns_lab.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <iostream>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

constexpr int kFloodConnections = 2000;
constexpr int kProbes = 6;
// An answer this late means the probe waited behind the flood. How fast probes answer on a quiet machine (well
// under 100 ms) is a figure printed below, not a check: a loaded test machine can delay any single answer.
constexpr double kStarvedSeconds = 1.0;
constexpr qint64 kUploadBytes = 100 * 1024 * 1024;
constexpr auto kRampUp = 2s; // the flood fills its connections before the probes start
constexpr auto kProbePeriod = 1s;
constexpr std::chrono::milliseconds kProcessWait = 60s;
const QString kServerAddress = QStringLiteral("10.79.1.1");
const QString kFloodTarget = QStringLiteral("10.79.2.1"); // the server's address on the flooder's link

struct FloodCase
{
    const char *name;
    const char *mode; // "head" or "body"
    int addresses;    // flooder source addresses, 10.79.2.2 and up
};

bool finished(QProcess &process)
{
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, kProcessWait);
}

class ReceiveFloodTest : public ServerFixture, public testing::WithParamInterface<FloodCase>
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString skipReason;
        m_lab = NetnsLab::create({QStringLiteral("srv"), QStringLiteral("peer"), QStringLiteral("flood")}, &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        m_lab->connect(QStringLiteral("srv"), QStringLiteral("eth0"), kServerAddress + QStringLiteral("/24"),
                       QStringLiteral("peer"), QStringLiteral("eth0"), QStringLiteral("10.79.1.2/24"));
        m_lab->connect(QStringLiteral("srv"), QStringLiteral("eth1"), kFloodTarget + QStringLiteral("/24"),
                       QStringLiteral("flood"), QStringLiteral("eth0"), QStringLiteral("10.79.2.2/24"));
        for (int host = 3; host <= 10; ++host)
            m_lab->ip(QStringLiteral("flood"),
                      {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.79.2.%1/24").arg(host),
                       QStringLiteral("dev"), QStringLiteral("eth0")});
        NetnsScope inside(m_lab->netns(QStringLiteral("srv")));
        startServer({}, false, QHostAddress(QHostAddress::AnyIPv4));
    }

    void TearDown() override
    {
        ServerFixture::TearDown();
        m_lab.reset();
    }

    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://%1:%2%3").arg(kServerAddress).arg(port).arg(pathAndQuery);
    }

    std::unique_ptr<QProcess> curl(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("-sS"));
        return m_lab->start(QStringLiteral("peer"), QStringLiteral("curl"), arguments);
    }

    // One info request from the peer host: its total time in seconds, or none when it failed.
    std::optional<double> probe()
    {
        auto process = curl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("--max-time"),
                             QStringLiteral("5"), QStringLiteral("-w"), QStringLiteral("%{http_code} %{time_total}"),
                             url(QStringLiteral("/api/tembrel/v1/info"))});
        const bool ended = finished(*process);
        const QString out = QString::fromUtf8(process->readAllStandardOutput());
        const QStringList fields = out.split(QLatin1Char(' '));
        if (!ended || process->exitCode() != 0 || fields.size() != 2 || fields[0] != u"200") {
            std::cout << "[probe failed] " << out.toStdString() << ' ' << process->readAllStandardError().toStdString()
                      << std::endl;
            return std::nullopt;
        }
        return fields[1].toDouble();
    }

    // Writes the upload's content and its announcement (before the flood: the server shares this thread).
    void writeUpload()
    {
        QByteArray content(kUploadBytes, Qt::Uninitialized);
        QRandomGenerator(25).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
        m_uploadHash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        const QString contentPath = m_files.filePath(QStringLiteral("big.bin"));
        const QString announcePath = m_files.filePath(QStringLiteral("prepare.json"));
        QFile contentFile(contentPath);
        QFile announceFile(announcePath);
        if (!contentFile.open(QIODevice::WriteOnly) || contentFile.write(content) != content.size() ||
            !announceFile.open(QIODevice::WriteOnly) ||
            announceFile.write(
                prepareBody(fileEntry("f1", "big.bin", kUploadBytes, ",\"sha256\":\"" + m_uploadHash + '"'))) < 0) {
            ADD_FAILURE() << "cannot write the upload's files";
        }
    }

    // Announces the upload from the peer host and starts it there.
    std::unique_ptr<QProcess> startUpload()
    {
        const QString contentPath = m_files.filePath(QStringLiteral("big.bin"));
        const QString announcePath = m_files.filePath(QStringLiteral("prepare.json"));
        auto prepare = curl({QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-H"),
                             QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"),
                             QLatin1Char('@') + announcePath, url(QStringLiteral("/api/tembrel/v1/prepare-upload"))});
        if (!finished(*prepare)) {
            ADD_FAILURE() << "prepare-upload did not end";
            return nullptr;
        }
        const QJsonObject prepared = QJsonDocument::fromJson(prepare->readAllStandardOutput()).object();
        const QString sessionId = prepared.value(QStringLiteral("sessionId")).toString();
        const QString token = prepared.value(QStringLiteral("files")).toObject().value(QStringLiteral("f1")).toString();
        if (sessionId.isEmpty() || token.isEmpty()) {
            ADD_FAILURE() << "prepare-upload failed: " << prepare->readAllStandardError().toStdString();
            return nullptr;
        }
        return curl(
            {QStringLiteral("--max-time"), QStringLiteral("60"), QStringLiteral("-X"), QStringLiteral("POST"),
             QStringLiteral("-T"), contentPath,
             url(QStringLiteral("/api/tembrel/v1/upload?sessionId=%1&fileId=f1&token=%2").arg(sessionId, token))});
    }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_files;
    QByteArray m_uploadHash;
};

TEST_P(ReceiveFloodTest, PeersAreServedWhileSlowConnectionsFlood)
{
    const FloodCase &flood = GetParam();
    QStringList sources;
    for (int i = 0; i < flood.addresses; ++i)
        sources << QStringLiteral("10.79.2.%1").arg(2 + i);
    writeUpload();
    const auto floodTime = kRampUp + kProbePeriod * (kProbes + 1);
    auto flooder = m_lab->start(QStringLiteral("flood"), QStringLiteral(TEMBREL_HTTP_FLOODER),
                                {kFloodTarget, QString::number(port), QString::fromLatin1(flood.mode),
                                 QString::number(kFloodConnections),
                                 QString::number(std::chrono::milliseconds(floodTime).count()), sources.join(u',')});
    const auto floodEnds = std::chrono::steady_clock::now() + floodTime;
    spin(kRampUp);
    ASSERT_EQ(flooder->state(), QProcess::Running) << flooder->readAllStandardError().toStdString();

    const auto uploadStarts = std::chrono::steady_clock::now();
    auto upload = startUpload();
    ASSERT_TRUE(upload);
    std::optional<std::chrono::steady_clock::time_point> uploadEnded;
    const auto noteUploadEnd = [&] {
        if (!uploadEnded && upload->state() == QProcess::NotRunning)
            uploadEnded = std::chrono::steady_clock::now();
    };
    std::vector<double> times;
    int starved = 0;
    for (int i = 0; i < kProbes; ++i) {
        noteUploadEnd();
        const auto began = std::chrono::steady_clock::now();
        const std::optional<double> seconds = probe();
        EXPECT_TRUE(seconds) << "probe " << i << " got no answer";
        times.push_back(seconds.value_or(-1));
        if (!seconds || *seconds >= kStarvedSeconds)
            ++starved;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(began + kProbePeriod -
                                                                                std::chrono::steady_clock::now());
        if (left.count() > 0)
            spin(left);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            noteUploadEnd();
            return uploadEnded.has_value();
        },
        kProcessWait));
    ASSERT_TRUE(finished(*flooder));
    const QByteArray floodReport = flooder->readAllStandardOutput().trimmed();

    std::cout << "[flood " << flood.name << "] " << floodReport.toStdString() << "; info probes (s):";
    for (double t : times)
        std::cout << ' ' << t;
    const auto uploadTime = std::chrono::duration<double>(*uploadEnded - uploadStarts).count();
    std::cout << "; 100 MiB upload " << uploadTime << " s" << std::endl;
    EXPECT_EQ(starved, 0) << "info probes unanswered or slower than " << kStarvedSeconds << " s";

    const QJsonObject answer = QJsonDocument::fromJson(upload->readAllStandardOutput()).object();
    EXPECT_EQ(answer.value(QStringLiteral("received")).toInteger(), kUploadBytes)
        << upload->readAllStandardError().toStdString();
    EXPECT_EQ(answer.value(QStringLiteral("sha256")).toString().toLatin1(), m_uploadHash);
    EXPECT_LT(*uploadEnded, floodEnds) << "the upload ended only after the flood";
    QFile stored(receiveDir + QStringLiteral("/big.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QCryptographicHash storedHash(QCryptographicHash::Sha256);
    ASSERT_TRUE(storedHash.addData(&stored));
    EXPECT_EQ(storedHash.result().toHex(), m_uploadHash);

    // The flood really ran: every slot was opened at least once.
    const QString opened =
        QString::fromLatin1(floodReport).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 1);
    EXPECT_GE(opened.toInt(), kFloodConnections) << floodReport.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReceiveFlood, ReceiveFloodTest,
                         testing::Values(FloodCase{"SlowHeadsFromOneAddress", "head", 1},
                                         FloodCase{"SlowBodiesFromOneAddress", "body", 1},
                                         FloodCase{"SlowHeadsFromNineAddresses", "head", 9},
                                         FloodCase{"SlowBodiesFromNineAddresses", "body", 9}),
                         [](const testing::TestParamInfo<FloodCase> &info) { return info.param.name; });

} // namespace
} // namespace tembrel::test
