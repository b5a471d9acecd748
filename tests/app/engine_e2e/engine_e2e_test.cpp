#include "tests/app/discovery/netns/netns_lab.h"
#include "tests/app/engine_e2e/engine_process.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QDirIterator>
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

constexpr auto kStep = 15s;        // one protocol step: a PIN question, a consent question, a completion
constexpr auto kDiscovery = 20s;   // the peers find each other, or see a changed protocol
constexpr auto kListing = 5s;      // a listing command answers
constexpr auto kPollPause = 250ms; // between two questions of a poll
constexpr auto kInFlight = 1s;     // datagrams and requests already sent between the namespaces arrive
const QString kPin = QStringLiteral("1234");
const QString kFolderName = QStringLiteral("Fotos del viaje");

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// Relative path → content of every file below `root`; folders map to a marker, so an empty one counts too.
QMap<QString, QByteArray> treeOf(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree.insert(relative + QLatin1Char('/'), QByteArrayLiteral("<folder>"));
        } else {
            QFile file(path);
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>"));
        }
    }
    return tree;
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
        m_lab = NetnsLab::create({QStringLiteral("a"), QStringLiteral("b")}, &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        m_lab->connect(QStringLiteral("a"), QStringLiteral("eth0"), QStringLiteral("10.77.9.1/24"), QStringLiteral("b"),
                       QStringLiteral("eth0"), QStringLiteral("10.77.9.2/24"));
        ASSERT_TRUE(m_senderHome.isValid() && m_receiverHome.isValid() && m_sources.isValid());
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

    QStringList receivedCopies() const
    {
        return QDir(receiveFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString sourceFolder() const { return m_sources.filePath(kFolderName); }
    QString receiveFolder() const { return m_receiverHome.filePath(QStringLiteral("Downloads/Tembrel recibidos")); }

    std::string transcripts() const
    {
        return ((m_sender ? m_sender->transcript() : QString()) + (m_receiver ? m_receiver->transcript() : QString()))
            .toStdString();
    }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_senderHome;
    QTemporaryDir m_receiverHome;
    QTemporaryDir m_sources;
    std::unique_ptr<EngineProcess> m_sender;
    std::unique_ptr<EngineProcess> m_receiver;
};

TEST_F(EngineEndToEnd, FolderTravelsOverHttpThenHttpsWithPinAndConsentAndTheHistoryOutlivesARestart)
{
    QByteArray large(300 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(large.data()), large.size() / 4);
    writeFile(sourceFolder() + QStringLiteral("/notas.txt"), QByteArrayLiteral("hola desde Ana\n"));
    writeFile(sourceFolder() + QStringLiteral("/sub/más hondo/datos.bin"), large);
    writeFile(sourceFolder() + QStringLiteral("/sub/vacío.dat"), QByteArray());
    ASSERT_TRUE(QDir().mkpath(sourceFolder() + QStringLiteral("/carpeta vacía")));
    const QMap<QString, QByteArray> sent = treeOf(sourceFolder());
    const QString totalBytes = QString::number(large.size() + 15);

    const QString bea = startEngine(m_receiver, QStringLiteral("b"), m_receiverHome.path(), QStringLiteral("Bea"));
    const QString ana = startEngine(m_sender, QStringLiteral("a"), m_senderHome.path(), QStringLiteral("Ana"));
    ASSERT_FALSE(HasFailure());
    m_receiver->command(QStringLiteral("set-pin ") + kPin);
    ASSERT_TRUE(expectReport(*m_receiver, QStringLiteral("ok set-pin"), kStep));

    ASSERT_TRUE(waitForPeer(*m_sender, bea, QStringLiteral("http"))) << "Ana never saw Bea\n" << transcripts();
    ASSERT_TRUE(waitForPeer(*m_receiver, ana, QStringLiteral("http"))) << "Bea never saw Ana\n" << transcripts();

    const std::optional<QString> overHttp = sendFolder(bea, {QStringLiteral("9999"), kPin}, true);
    ASSERT_TRUE(overHttp);
    EXPECT_EQ(receivedCopies(), QStringList{kFolderName});
    EXPECT_EQ(treeOf(QDir(receiveFolder()).filePath(kFolderName)), sent);

    // A refused send leaves nothing behind and no history entry.
    ASSERT_TRUE(sendFolder(bea, {kPin}, false));
    EXPECT_EQ(receivedCopies(), QStringList{kFolderName});

    m_receiver->command(QStringLiteral("https on"));
    ASSERT_TRUE(expectReport(*m_receiver, QStringLiteral("ok https"), kStep));
    ASSERT_TRUE(waitForPeer(*m_sender, bea, QStringLiteral("https"))) << "Ana never saw Bea on HTTPS\n"
                                                                      << transcripts();
    const std::optional<QString> overHttps = sendFolder(bea, {kPin}, true);
    ASSERT_TRUE(overHttps);
    QStringList copies = receivedCopies();
    ASSERT_EQ(copies.size(), 2) << copies.join(QLatin1String(", ")).toStdString();
    copies.removeOne(kFolderName);
    EXPECT_EQ(treeOf(QDir(receiveFolder()).filePath(copies.front())), sent) << copies.front().toStdString();

    ASSERT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_EQ(startEngine(m_receiver, QStringLiteral("b"), m_receiverHome.path(), QStringLiteral("Bea")), bea);
    const QStringList expected{
        QStringLiteral("history-entry %1 completed %2 4 Ana").arg(*overHttps, totalBytes),
        QStringLiteral("history-entry %1 completed %2 4 Ana").arg(*overHttp, totalBytes),
    };
    EXPECT_TRUE(poll(
        *m_receiver, QStringLiteral("history"), QStringLiteral("history-entry"), QStringLiteral("history-end"),
        [&](const QStringList &history) { return history == expected; }, kStep))
        << transcripts();

    // The restarted receiver comes back on HTTPS and still asks for the PIN it keeps in its secret store.
    // It serves HTTP until its stored choice has loaded and announces that meanwhile; what it said before the
    // switch reaches the sender within the settle time, and only then does "https" count.
    ASSERT_TRUE(waitForServer(*m_receiver, QStringLiteral("https"))) << transcripts();
    test::spin(kInFlight);
    ASSERT_TRUE(waitForPeer(*m_sender, bea, QStringLiteral("https"))) << transcripts();
    EXPECT_TRUE(sendFolder(bea, {kPin}, true));
    EXPECT_EQ(receivedCopies().size(), 3);

    EXPECT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_EQ(m_sender->quit(), 0) << transcripts();
}

} // namespace
} // namespace tembrel
