/*
 * Runs the application as a separate process inside a network namespace and judges it by the lines
 * it reports: the places it goes to, the clipboard and the snack bars. The fixture makes two
 * linked namespaces, with the application in "a" and, for the transfer test, a bare engine in "b"
 * that finds it and sends it a file. Waiting for a reported line is what keeps a test in step with
 * the processes. State outlives a process only through the home folder, which a test can fill
 * before a start or read after a quit.
 */
#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/app/qt_printers.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;

constexpr auto kStart = 30s;     // the application shows its first place
constexpr auto kDiscovery = 20s; // the engine sees the application
constexpr auto kStep = 15s;      // one send, one clipboard change
// Serves both as the name given to the application at its start and as the name the engine
// searches for among its peers, so the two uses have to stay the same.
const QString kAppAlias = QStringLiteral("Cami");

// The real application library, offscreen, as a process in a lab namespace with its own HOME, XDG folders and
// temporary folder, and no session bus.
std::unique_ptr<EngineProcess> startApplication(const NetnsLab &lab, const QString &host, const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/tmp"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    // The XDG rules want the runtime folder open to its owner alone (mode 0700), while mkpath
    // leaves the mode to the umask.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The list has the form env takes: -u drops a variable, NAME=value sets one. The software
    // backend lets Qt Quick draw without a GPU.
    return std::make_unique<EngineProcess>(
        lab, host, home, kAppAlias, QStringLiteral(TEMBREL_APP_RUNNER),
        QStringList{QStringLiteral("-u"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                    QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/runtime"),
                    QStringLiteral("TMPDIR=") + home + QStringLiteral("/tmp"),
                    QStringLiteral("QT_QUICK_BACKEND=software")});
}

// Has to run before the application starts, so that the first start already finds the settings.
// The file is closed, and so flushed, when the function returns. It returns void because the
// ASSERT macros need that; they end this function only.
void writeSettings(const QString &home, const QByteArray &json)
{
    // The same folder below HOME in which the onboarding test looks for the settings the
    // application has stored.
    const QString folder = home + QStringLiteral("/.local/share/Tembrel/Tembrel");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// The paths the application reports until it reports `last` (included), or until the time is up.
QStringList pathsUntil(EngineProcess &app, const QString &last)
{
    QStringList paths;
    while (!paths.contains(last)) {
        // The time limit counts for each line and not for the whole loop: three reported paths may
        // take up to 90 seconds.
        const std::optional<QString> line = app.next(QStringLiteral("path"), kStart);
        if (!line)
            break;
        // Keeps what follows the first space: "path /home" becomes "/home".
        paths.append(line->section(QLatin1Char(' '), 1));
    }
    // After a timeout this is a partial list, possibly an empty one, so callers still have to
    // check that `last` is in it.
    return paths;
}

// Each test gets a new fixture object, and with it an unused home for either side. The process
// pointers stay null until a test starts what it needs.
class ApplicationInNetns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString skipReason;
        // A null lab means the namespaces could not be made here; the test is then skipped with
        // the reason, not failed.
        m_lab = NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.77.11"), &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        ASSERT_TRUE(m_appHome.isValid() && m_engineHome.isValid() && m_sources.isValid());
    }
    void TearDown() override
    {
        // The processes end before the lab whose namespaces they run in, and before the temporary
        // folders, which go with the fixture object. After a skip the pointers are null and reset
        // does nothing.
        m_app.reset();
        m_engine.reset();
        m_lab.reset();
    }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_appHome;
    QTemporaryDir m_engineHome;
    // Holds the files to be sent, outside both homes.
    QTemporaryDir m_sources;
    std::unique_ptr<EngineProcess> m_app;
    std::unique_ptr<EngineProcess> m_engine;
};

TEST_F(ApplicationInNetns, FreshHomeStartsAtLoadingThenOnboarding)
{
    m_app = startApplication(*m_lab, QStringLiteral("a"), m_appHome.path());
    const QStringList paths = pathsUntil(*m_app, QStringLiteral("/onboarding"));
    // Compares the whole list, so an extra stop between the two places fails as well.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/loading"), QStringLiteral("/onboarding")}))
        << m_app->transcript().toStdString();
    EXPECT_EQ(m_app->quit(), 0);
}

TEST_F(ApplicationInNetns, SkippingOnboardingStoresTheIdentityAndTheFlagSoTheNextStartGoesHome)
{
    m_app = startApplication(*m_lab, QStringLiteral("a"), m_appHome.path());
    ASSERT_TRUE(pathsUntil(*m_app, QStringLiteral("/onboarding")).contains(QStringLiteral("/onboarding")))
        << m_app->transcript().toStdString();
    m_app->command(QStringLiteral("click skipButton"));
    ASSERT_EQ(m_app->next(QStringLiteral("clicked"), kStep), QStringLiteral("clicked yes"));
    ASSERT_TRUE(pathsUntil(*m_app, QStringLiteral("/home")).contains(QStringLiteral("/home")))
        << m_app->transcript().toStdString();
    EXPECT_EQ(m_app->quit(), 0);
    // The first process has to be gone before its settings are read and before a second one starts
    // on the same home.
    m_app.reset();

    QFile file(m_appHome.path() + QStringLiteral("/.local/share/Tembrel/Tembrel/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Searches the raw text, so the single space after the colon counts. For the emoji below only
    // the key is looked for, which leaves its value open; the colour has to match exactly.
    EXPECT_TRUE(stored.contains(R"("tembrel.onboarding.complete": true)")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(R"("tembrel.device.emoji")")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(R"("tembrel.device.colorTag": "0686D4")")) << stored.toStdString();

    m_app = startApplication(*m_lab, QStringLiteral("a"), m_appHome.path());
    // The list ends at "/home", so the check for onboarding covers the places passed on the way
    // there.
    const QStringList again = pathsUntil(*m_app, QStringLiteral("/home"));
    EXPECT_TRUE(again.contains(QStringLiteral("/home"))) << m_app->transcript().toStdString();
    EXPECT_FALSE(again.contains(QStringLiteral("/onboarding")));
    EXPECT_EQ(m_app->quit(), 0);
}

TEST_F(ApplicationInNetns, ClipboardTextFromAPeerLandsOnTheClipboardWithTheSnackBar)
{
    // Nobody in this test answers a consent request, so asking is turned off before the start.
    writeSettings(m_appHome.path(), R"({"tembrel.onboarding.complete":true,"tembrel.transfer.requireConsent":false})");
    m_app = startApplication(*m_lab, QStringLiteral("a"), m_appHome.path());
    const QStringList paths = pathsUntil(*m_app, QStringLiteral("/home"));
    // With an empty list this asks for index -1, for which value() gives an empty string, so a
    // start that reports nothing fails here without an invalid access.
    ASSERT_EQ(paths.value(paths.size() - 1), QStringLiteral("/home")) << m_app->transcript().toStdString();
    EXPECT_FALSE(paths.contains(QStringLiteral("/onboarding"))) << "a stored complete flag goes straight home";
    EXPECT_EQ(paths.value(0), QStringLiteral("/loading"));

    m_engine =
        std::make_unique<EngineProcess>(*m_lab, QStringLiteral("b"), m_engineHome.path(), QStringLiteral("Dani"));
    ASSERT_TRUE(m_engine->next(QStringLiteral("identity"), kStep)) << m_engine->transcript().toStdString();

    // The engine knows the peer by its alias; the fingerprint found here is what the send command
    // takes as its target.
    const std::optional<QString> fingerprint = m_engine->findPeer(kAppAlias, kDiscovery);
    ASSERT_TRUE(fingerprint) << "the engine never saw the application\n" << m_app->transcript().toStdString();

    // The four escaped bytes are one UTF-8 character, so the text also shows that non-ASCII
    // content survives the file, the transfer and the report.
    const QByteArray text = "hola desde Dani \xF0\x9F\x91\x8B";
    const QString file = m_sources.filePath(QStringLiteral("tembrel-text-1700000000000.txt"));
    {
        // The enclosing block closes the file, which writes out its buffer before the engine is
        // told to read it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    m_engine->command(QStringLiteral("send %1 %2").arg(*fingerprint, file));
    ASSERT_TRUE(m_engine->next(QStringLiteral("send-completed"), kStep)) << m_engine->transcript().toStdString();

    const std::optional<QString> clipboard = m_app->next(QStringLiteral("clipboard"), kStep);
    ASSERT_TRUE(clipboard) << m_app->transcript().toStdString();
    // Only the first space separates, so the spaces within the text stay. The runner writes a line
    // break as a backslash and "n"; this text has none and can be compared as it is.
    EXPECT_EQ(clipboard->section(QLatin1Char(' '), 1), QString::fromUtf8(text));
    // The runner reports the clipboard from a signal but finds the snack bar by looking every 50
    // ms.
    const std::optional<QString> snackBar = m_app->next(QStringLiteral("snackbar"), kStep);
    ASSERT_TRUE(snackBar) << m_app->transcript().toStdString();
    EXPECT_EQ(snackBar->section(QLatin1Char(' '), 1), QStringLiteral("Copiado al portapapeles"))
        << "the Spanish table: the namespace's platform language is not English";
    EXPECT_EQ(m_app->quit(), 0);
    EXPECT_EQ(m_engine->quit(), 0);
}

} // namespace
} // namespace tembrel
