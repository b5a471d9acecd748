#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/support/file_tree.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;
using test::treeOf;

constexpr auto kStep = 15s;            // one protocol step: a PIN question, a consent question, a completion
constexpr auto kDiscovery = 20s;       // the peers find each other, or see a changed protocol
constexpr auto kListing = 5s;          // a listing command answers
constexpr auto kPollPause = 250ms;     // between two questions of a poll
constexpr auto kStartupBurst = 2500ms; // an engine repeats its first announcement after its start
constexpr auto kSettle = 2s;           // a request started before a protocol switch has ended (its time limit)
const QString kPin = QStringLiteral("1234");
const QString kFolderName = QStringLiteral("Fotos del viaje");
const QByteArray kNote = QByteArrayLiteral("hola desde Ana\n");
constexpr qsizetype kLargeSize = 300 * 1024;

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

void spinUntil(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() > 0)
        test::spin(left);
}

// The field at `index` of a report line.
QString field(const std::optional<QString> &line, int index)
{
    return line ? line->section(QLatin1Char(' '), index, index) : QString();
}

// Two engines, each in its own namespace and HOME: the sender "Ana" on host a, the receiver "Bea" on host b.
class EngineEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString skipReason;
        m_lab = NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.77.9"), &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        ASSERT_TRUE(m_senderHome.isValid() && m_receiverHome.isValid() && m_sources.isValid());

        // Nested files, a 0-byte file and an empty folder; names outside ASCII.
        QByteArray large(kLargeSize, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(large.data()), large.size() / 4);
        writeFile(sourceFolder() + QStringLiteral("/notas.txt"), kNote);
        writeFile(sourceFolder() + QStringLiteral("/sub/más hondo/datos.bin"), large);
        writeFile(sourceFolder() + QStringLiteral("/sub/vacío.dat"), QByteArray());
        ASSERT_TRUE(QDir().mkpath(sourceFolder() + QStringLiteral("/carpeta vacía")));
        m_sent = treeOf(sourceFolder());
    }

    void TearDown() override
    {
        m_sender.reset();
        m_receiver.reset();
        m_lab.reset();
    }

    // The next report line of `engine` that starts with `word`; a missing one fails the test with both
    // transcripts.
    std::optional<QString> expectReport(EngineProcess &engine, const QString &word, std::chrono::milliseconds timeout)
    {
        std::optional<QString> line = engine.next(word, timeout);
        if (!line)
            ADD_FAILURE() << "no \"" << word.toStdString() << "\" report\n" << transcripts();
        return line;
    }

    // Starts an engine and waits for its identity; gives its fingerprint.
    QString startEngine(std::unique_ptr<EngineProcess> &engine, const QString &host, const QString &home,
                        const QString &alias)
    {
        engine = std::make_unique<EngineProcess>(*m_lab, host, home, alias);
        const std::optional<QString> identity = expectReport(*engine, QStringLiteral("identity"), kStep);
        EXPECT_EQ(field(identity, 2), alias);
        return field(identity, 1);
    }

    // Asks until `check` accepts what the listing command gives; false when it never does in time.
    bool poll(EngineProcess &engine, const QString &command, const QString &item, const QString &end,
              const std::function<bool(const QStringList &)> &check, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            if (const auto items = engine.list(command, item, end, kListing); items && check(*items))
                return true;
            test::spin(kPollPause);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    bool waitForPeer(EngineProcess &engine, const QString &fingerprint, const QString &protocol)
    {
        return poll(
            engine, QStringLiteral("peers"), QStringLiteral("peer"), QStringLiteral("peers-end"),
            [&](const QStringList &peers) {
                return std::any_of(peers.begin(), peers.end(), [&](const QString &peer) {
                    return field(peer, 1) == fingerprint && field(peer, 4) == protocol;
                });
            },
            kDiscovery);
    }

    // Discovery keeps what it heard last, so an answer to a request sent before the peer switched its protocol
    // can bring the old one back for a while; after the settle time only the new one arrives.
    bool waitForSettledPeer(EngineProcess &engine, const QString &fingerprint, const QString &protocol)
    {
        test::spin(kSettle);
        return waitForPeer(engine, fingerprint, protocol);
    }

    // Waits until the engine's receive server listens and was last switched to `protocol`.
    bool waitForServer(EngineProcess &engine, const QString &protocol)
    {
        const auto deadline = std::chrono::steady_clock::now() + kStep;
        do {
            engine.command(QStringLiteral("server"));
            if (engine.next(QStringLiteral("server"), kListing) == QStringLiteral("server 1 ") + protocol)
                return true;
            test::spin(kPollPause);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // One send of the source folder from Ana to Bea: the PIN questions are answered with `pins` in turn (every
    // answer after the first follows a refused one), and the consent question with `accept`. Gives the
    // receiver's session id, or none when the test failed on the way.
    std::optional<QString> sendFolder(const QString &receiverFingerprint, const QStringList &pins, bool accept)
    {
        m_sender->command(QStringLiteral("send %1 %2").arg(receiverFingerprint, sourceFolder()));
        for (qsizetype i = 0; i < pins.size(); ++i) {
            if (!expectReport(*m_sender, QStringLiteral("pin-request wrong=%1").arg(i == 0 ? 0 : 1), kStep))
                return std::nullopt;
            m_sender->command(QStringLiteral("pin ") + pins[i]);
        }
        const std::optional<QString> question = expectReport(*m_receiver, QStringLiteral("consent-request"), kStep);
        if (!question)
            return std::nullopt;
        EXPECT_EQ(field(question, 2), QStringLiteral("4")) << "three files and an empty folder";
        EXPECT_EQ(question->section(QLatin1Char(' '), 3), QStringLiteral("Ana"));
        m_receiver->command(accept ? QStringLiteral("consent accept") : QStringLiteral("consent reject"));
        const QString sessionId = field(question, 1);
        if (!accept) {
            const std::optional<QString> refused = expectReport(*m_sender, QStringLiteral("send-error"), kStep);
            EXPECT_TRUE(refused && refused->contains(QStringLiteral("Bea rechazó la transferencia")))
                << refused.value_or(QString()).toStdString();
            return sessionId;
        }
        const std::optional<QString> completed = expectReport(*m_receiver, QStringLiteral("received-completed"), kStep);
        if (!completed)
            return std::nullopt;
        EXPECT_EQ(field(completed, 1), sessionId);
        if (!expectReport(*m_sender, QStringLiteral("sent"), kStep))
            return std::nullopt;
        return sessionId;
    }

    // Starts the receiver and then the sender and waits until each sees the other over HTTP. Gives the receiver's
    // fingerprint, or an empty text when the test failed on the way.
    QString startBoth()
    {
        const QString bea = startEngine(m_receiver, QStringLiteral("b"), m_receiverHome.path(), QStringLiteral("Bea"));
        const QString ana = startEngine(m_sender, QStringLiteral("a"), m_senderHome.path(), QStringLiteral("Ana"));
        if (HasFailure())
            return {};
        if (!waitForPeer(*m_sender, bea, QStringLiteral("http")) ||
            !waitForPeer(*m_receiver, ana, QStringLiteral("http"))) {
            ADD_FAILURE() << "the engines did not see each other\n" << transcripts();
            return {};
        }
        return bea;
    }

    QStringList receivedCopies() const
    {
        return QDir(receiveFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString sourceFolder() const { return m_sources.filePath(kFolderName); }
    QString receiveFolder() const { return m_receiverHome.filePath(QStringLiteral("Downloads/Tembrel recibidos")); }

    std::string transcripts()
    {
        return ((m_sender ? m_sender->transcript() : QString()) + (m_receiver ? m_receiver->transcript() : QString()))
            .toStdString();
    }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_senderHome;
    QTemporaryDir m_receiverHome;
    QTemporaryDir m_sources;
    QMap<QString, QByteArray> m_sent;
    std::unique_ptr<EngineProcess> m_sender;
    std::unique_ptr<EngineProcess> m_receiver;
};

TEST_F(EngineEndToEnd, FolderTravelsOverHttpThenHttpsWithPinAndConsentAndTheHistoryOutlivesARestart)
{
    const QString bea = startBoth();
    ASSERT_FALSE(bea.isEmpty());
    m_receiver->command(QStringLiteral("set-pin ") + kPin);
    ASSERT_TRUE(expectReport(*m_receiver, QStringLiteral("ok set-pin"), kStep));

    const std::optional<QString> overHttp = sendFolder(bea, {QStringLiteral("9999"), kPin}, true);
    ASSERT_TRUE(overHttp);
    EXPECT_EQ(receivedCopies(), QStringList{kFolderName});
    EXPECT_EQ(treeOf(QDir(receiveFolder()).filePath(kFolderName)), m_sent);

    // A refused send leaves nothing behind and no history entry.
    ASSERT_TRUE(sendFolder(bea, {kPin}, false));
    EXPECT_EQ(receivedCopies(), QStringList{kFolderName});

    m_receiver->command(QStringLiteral("https on"));
    ASSERT_TRUE(expectReport(*m_receiver, QStringLiteral("ok https"), kStep));
    ASSERT_TRUE(waitForPeer(*m_sender, bea, QStringLiteral("https"))) << "Ana never saw Bea on HTTPS\n"
                                                                      << transcripts();
    ASSERT_TRUE(waitForSettledPeer(*m_sender, bea, QStringLiteral("https"))) << transcripts();
    const std::optional<QString> overHttps = sendFolder(bea, {kPin}, true);
    ASSERT_TRUE(overHttps);
    QStringList copies = receivedCopies();
    ASSERT_EQ(copies.size(), 2) << copies.join(QLatin1String(", ")).toStdString();
    copies.removeOne(kFolderName);
    EXPECT_EQ(treeOf(QDir(receiveFolder()).filePath(copies.front())), m_sent) << copies.front().toStdString();

    ASSERT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_EQ(startEngine(m_receiver, QStringLiteral("b"), m_receiverHome.path(), QStringLiteral("Bea")), bea);
    const auto restarted = std::chrono::steady_clock::now();
    const QString totalBytes = QString::number(kLargeSize + kNote.size());
    const QStringList expected{
        QStringLiteral("history-entry %1 completed %2 4 Ana").arg(*overHttps, totalBytes),
        QStringLiteral("history-entry %1 completed %2 4 Ana").arg(*overHttp, totalBytes),
    };
    EXPECT_TRUE(poll(
        *m_receiver, QStringLiteral("history"), QStringLiteral("history-entry"), QStringLiteral("history-end"),
        [&](const QStringList &history) { return history == expected; }, kStep))
        << transcripts();

    // The restarted receiver comes back on HTTPS and still asks for the PIN it keeps in its secret store.
    // It serves and announces HTTP until its stored choice has loaded, and its start-up burst goes on repeating
    // that first announcement for a while after the switch.
    ASSERT_TRUE(waitForServer(*m_receiver, QStringLiteral("https"))) << transcripts();
    spinUntil(restarted + kStartupBurst);
    ASSERT_TRUE(waitForSettledPeer(*m_sender, bea, QStringLiteral("https"))) << transcripts();
    EXPECT_TRUE(sendFolder(bea, {kPin}, true));
    EXPECT_EQ(receivedCopies().size(), 3);

    EXPECT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_EQ(m_sender->quit(), 0) << transcripts();
}

TEST_F(EngineEndToEnd, AReceiverThatQuitsWhileAskingForConsentEndsTheSendAtOnce)
{
    const QString bea = startBoth();
    ASSERT_FALSE(bea.isEmpty());
    m_sender->command(QStringLiteral("send %1 %2").arg(bea, sourceFolder()));
    ASSERT_TRUE(expectReport(*m_receiver, QStringLiteral("consent-request"), kStep));

    // The pending question must not hold up the disposal, and the sender must not wait out the consent time.
    ASSERT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_TRUE(expectReport(*m_sender, QStringLiteral("send-error"), kStep));
    EXPECT_TRUE(receivedCopies().isEmpty()) << receivedCopies().join(QLatin1String(", ")).toStdString();
}

} // namespace
} // namespace tembrel
