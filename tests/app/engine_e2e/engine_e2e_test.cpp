#include "tests/app/discovery/netns/netns_lab.h"
#include "tests/app/engine_e2e/engine_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;

constexpr auto kStep = 15s;      // one protocol step: a PIN question, a consent question, a completion
constexpr auto kDiscovery = 20s; // the peers find each other, or see a changed protocol
constexpr auto kListing = 5s;    // a listing command answers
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

    // Starts an engine and waits for its identity; gives its fingerprint.
    QString startEngine(std::unique_ptr<EngineProcess> &engine, const QString &host, const QString &home,
                        const QString &alias)
    {
        engine = std::make_unique<EngineProcess>(*m_lab, host, home, alias);
        const std::optional<QString> identity = engine->next(QStringLiteral("identity"), kStep);
        EXPECT_TRUE(identity) << engine->transcript().toStdString();
        EXPECT_EQ(field(identity, 2), alias);
        return field(identity, 1);
    }

    // Waits until `engine` lists a peer with the fingerprint and protocol; gives that peer's line.
    std::optional<QString> waitForPeer(EngineProcess &engine, const QString &fingerprint, const QString &protocol)
    {
        const auto deadline = std::chrono::steady_clock::now() + kDiscovery;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto peers =
                engine.list(QStringLiteral("peers"), QStringLiteral("peer"), QStringLiteral("peers-end"), kListing);
            for (const QString &peer : peers.value_or(QStringList())) {
                if (field(peer, 1) == fingerprint && field(peer, 4) == protocol)
                    return peer;
            }
            engine.next(QStringLiteral("never"), 300ms);
        }
        return std::nullopt;
    }

    // One send of the source folder from Ana to Bea, with the PIN asked once wrongly answered and the consent
    // given by the test. Gives the receiver's session id.
    QString sendFolder(const QString &receiverFingerprint, bool answerWronglyFirst)
    {
        m_sender->command(QStringLiteral("send %1 %2").arg(receiverFingerprint, sourceFolder()));
        EXPECT_TRUE(m_sender->next(QStringLiteral("pin-request wrong=0"), kStep)) << transcripts();
        if (answerWronglyFirst) {
            m_sender->command(QStringLiteral("pin 9999"));
            EXPECT_TRUE(m_sender->next(QStringLiteral("pin-request wrong=1"), kStep)) << transcripts();
        }
        m_sender->command(QStringLiteral("pin ") + kPin);
        const std::optional<QString> question = m_receiver->next(QStringLiteral("consent-request"), kStep);
        EXPECT_TRUE(question) << transcripts();
        EXPECT_EQ(field(question, 3), QStringLiteral("Ana"));
        m_receiver->command(QStringLiteral("consent accept"));
        const QString sessionId = field(question, 1);
        EXPECT_EQ(m_receiver->next(QStringLiteral("received-completed"), kStep),
                  QStringLiteral("received-completed ") + sessionId)
            << transcripts();
        EXPECT_TRUE(m_sender->next(QStringLiteral("sent"), kStep)) << transcripts();
        return sessionId;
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

    const QString bea = startEngine(m_receiver, QStringLiteral("b"), m_receiverHome.path(), QStringLiteral("Bea"));
    const QString ana = startEngine(m_sender, QStringLiteral("a"), m_senderHome.path(), QStringLiteral("Ana"));
    ASSERT_FALSE(bea.isEmpty() || ana.isEmpty()) << transcripts();
    m_receiver->command(QStringLiteral("set-pin ") + kPin);
    ASSERT_TRUE(m_receiver->next(QStringLiteral("ok set-pin"), kStep)) << transcripts();

    ASSERT_TRUE(waitForPeer(*m_sender, bea, QStringLiteral("http"))) << "Ana never saw Bea\n" << transcripts();
    ASSERT_TRUE(waitForPeer(*m_receiver, ana, QStringLiteral("http"))) << "Bea never saw Ana\n" << transcripts();

    const QString overHttp = sendFolder(bea, true);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(treeOf(QDir(receiveFolder()).filePath(kFolderName)), sent);

    m_receiver->command(QStringLiteral("https on"));
    ASSERT_TRUE(m_receiver->next(QStringLiteral("ok https"), kStep)) << transcripts();
    ASSERT_TRUE(waitForPeer(*m_sender, bea, QStringLiteral("https"))) << "Ana never saw Bea on HTTPS\n"
                                                                      << transcripts();
    const QString overHttps = sendFolder(bea, false);
    ASSERT_FALSE(HasFailure());
    QStringList copies = QDir(receiveFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(copies.size(), 2) << copies.join(QLatin1String(", ")).toStdString();
    copies.removeOne(kFolderName);
    EXPECT_EQ(treeOf(QDir(receiveFolder()).filePath(copies.front())), sent) << copies.front().toStdString();

    ASSERT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_EQ(startEngine(m_receiver, QStringLiteral("b"), m_receiverHome.path(), QStringLiteral("Bea")), bea);
    const QString totalBytes = QString::number(large.size() + 15);
    const QStringList expected{
        QStringLiteral("history-entry %1 completed %2 4 Ana").arg(overHttps, totalBytes),
        QStringLiteral("history-entry %1 completed %2 4 Ana").arg(overHttp, totalBytes),
    };
    std::optional<QStringList> history;
    for (int attempt = 0; attempt < 20 && history != expected; ++attempt) {
        history = m_receiver->list(QStringLiteral("history"), QStringLiteral("history-entry"),
                                   QStringLiteral("history-end"), kListing);
        if (history != expected)
            m_receiver->next(QStringLiteral("never"), 250ms);
    }
    EXPECT_EQ(history.value_or(QStringList()), expected) << transcripts();

    EXPECT_EQ(m_receiver->quit(), 0) << transcripts();
    EXPECT_EQ(m_sender->quit(), 0) << transcripts();
}

} // namespace
} // namespace tembrel
