/*
 * Sends a folder and a typed text through the real send page to a second engine in another network
 * namespace, and compares what arrives with what was sent. The fixture first starts the remote
 * engine and sets its PIN, then enters its own namespace, starts the application and waits until
 * the two have found each other. From there the test acts on the page's view model and the prompt
 * field on one side, and on the other writes commands to the engine process and waits for its
 * events. Setup and teardown depend on their order, since the page needs the model, the model the
 * container, and the container the namespace.
 */
#include "core/engine/discovery_providers.h"
#include "core/engine/engine_setup.h"
#include "core/engine/queue/queue_notifier.h"
#include "core/engine/queue/queue_providers.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "features/send/send_view_model.h"
#include "platform/secrets/memory_secret_store.h"
#include "startup/app_start.h"
#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/app/send/send_page_support.h"
#include "tests/app/ui/notice_layer.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/app_environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QQmlComponent>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;
using test::NetnsScope;
using test::treeOf;

// The longest wait for a single step. A wait ends as soon as its condition holds, so a generous
// value costs time only on failure.
constexpr auto kStep = 20s;
const QString kPin = QStringLiteral("2468");
const QString kSubnet = QStringLiteral("10.77.21");
const QString kEngineIp = kSubnet + QStringLiteral(".2");

// The application's engine and its send page, in this process, inside the lab's namespace "a"; a second engine
// as a process in "b" that requires a PIN and asks for consent.
class SendInNetns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString skipReason;
        lab = NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), kSubnet, &skipReason);
        // Where the namespaces cannot be made, the test is skipped, not failed. TearDown still
        // runs after a skip, so it has to cope with members that were never filled.
        if (!lab)
            GTEST_SKIP() << skipReason.toStdString();
        engine = std::make_unique<EngineProcess>(*lab, QStringLiteral("b"), engineHome.path(), QStringLiteral("Dani"));
        ASSERT_TRUE(engine->next(QStringLiteral("identity"), kStep)) << engine->transcript().toStdString();
        engine->command(QStringLiteral("set-pin ") + kPin);
        // Waits for the engine to confirm, so that no send can reach it before its PIN is in
        // force.
        ASSERT_TRUE(engine->next(QStringLiteral("ok"), kStep)) << engine->transcript().toStdString();

        // Entered before the application starts, so that the sockets it opens belong to "a". The
        // engine process was started for "b" beforehand.
        scope = std::make_unique<NetnsScope>(lab->netns(QStringLiteral("a")));
        // In place before the container is built and the application started, so that both see
        // these values and not the ones of the machine running the test.
        environment.emplace(appHome.path(), std::vector{std::pair{"COMPUTERNAME", QByteArray("Cami")}});
        EngineSetup setup;
        setup.supportDir = appHome.filePath(QStringLiteral("support"));
        setup.receiveDir = appHome.filePath(QStringLiteral("received"));
        setup.secrets = std::make_shared<MemorySecretStore>();
        container = std::make_unique<ProviderContainer>(engineOverrides(setup));
        startApplication(*container);
        // Read for its effect; the value is not used.
        container->read(queueBootstrapProvider);
        // openPage names its target by address alone, so the peer has to be known before the page
        // is opened.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                for (const DiscoveredDevice &peer : container->read(discoveredDevicesProvider))
                    if (peer.ip == kEngineIp)
                        return true;
                return false;
            },
            kStep));

        test::prepareWidgets();
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 820);
        router = std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, QStringLiteral("/send"));
    }
    // Takes things down from the user's side inwards. The page goes before the model it is bound
    // to, and the model before the container it reads. The container is disposed of while this
    // thread is still in the namespace, and the namespaces go only after the scope and the engine
    // that use them.
    void TearDown() override
    {
        delete view.rootObject();
        model.reset();
        if (container)
            test::runTask(container->dispose());
        container.reset();
        scope.reset();
        engine.reset();
        lab.reset();
        environment.reset();
    }

    // Ends once the address in the location has turned into a chosen destination, because send()
    // is called without choosing one by hand.
    void openPage()
    {
        model = std::make_unique<SendViewModel>(
            PageContext{container.get(), router, Location::parse(QStringLiteral("/send?target=") + kEngineIp),
                        router->current().key});
        test::showSendPage(view, model.get());
        // The PIN prompt is drawn over the page by the notice layer, as the application's root does.
        ASSERT_NE(test::showNoticeLayer(view, *container->read(noticeBoardProvider)), nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return !model->destinations()->targets().isEmpty(); }, kStep));
    }

    // Hidden items with the same name are passed over. A null result also serves as a sign: it is
    // how the test sees that the PIN prompt has closed.
    QQuickItem *visibleItem(const QString &name) const
    {
        for (QQuickItem *item : test::QmlScene::findItems(view.contentItem(), name))
            if (item->isVisible())
                return item;
        return nullptr;
    }

    // Sends a folder and a typed text from the page and checks that they arrive as they are.
    void sendFolderAndText(const QString &folderName, bool expectPinPrompt)
    {
        const QString folder = sources.filePath(folderName);
        test::writeSource(folder, QStringLiteral("uno.txt"), "uno\n");
        // 300 KiB, so that one file is far larger than a line of text, and it lies in a subfolder
        // so that relative paths matter too.
        test::writeSource(folder, QStringLiteral("sub/dos.bin"), QByteArray(300 * 1024, 'x'));
        QDir().mkpath(folder + QStringLiteral("/vacía"));
        test::runTask(model->selection()->ingestPaths({folder}));
        // Blanks at both ends, a line break, accents and an emoji: trimming or a change of
        // encoding on the way would alter the hash compared below.
        const QString text = QStringLiteral("  Hola, Dani — ¿qué tal? 👋\nsegunda línea  ");
        model->selection()->addText(text);
        ASSERT_TRUE(test::waitUntil([&] { return model->selection()->rowCount() == 2; }));
        // The folder was taken in first, so entry 1 is the text. The application picks the name of
        // the file it writes the text to, so it has to be read here, before the send.
        const QString textName = QFileInfo(model->selection()->selection().entries()[1].file()->path).fileName();

        model->send();
        if (expectPinPrompt) {
            ASSERT_TRUE(test::waitUntil([&] { return visibleItem(QStringLiteral("inputField")) != nullptr; }, kStep))
                << engine->transcript().toStdString();
            QQuickItem *field = visibleItem(QStringLiteral("inputField"));
            // Setting the text and raising `accepted` does what typing the PIN and pressing Enter
            // would do.
            field->setProperty("text", kPin);
            QMetaObject::invokeMethod(field, "accepted");
            // The prompt has to be gone by now, or the later check that none is shown would find
            // this one.
            ASSERT_TRUE(test::waitUntil([&] { return visibleItem(QStringLiteral("inputField")) == nullptr; }));
        }
        ASSERT_TRUE(engine->next(QStringLiteral("consent-request"), kStep)) << engine->transcript().toStdString();
        EXPECT_FALSE(visibleItem(QStringLiteral("inputField"))) << "the cached PIN answers at once";
        engine->command(QStringLiteral("consent accept"));
        ASSERT_TRUE(engine->next(QStringLiteral("received-completed"), kStep)) << engine->transcript().toStdString();
        // The receiver may report the end before this side has wound up its own, so both are
        // waited for.
        ASSERT_TRUE(test::waitUntil([&] { return !model->destinations()->sending(); }, kStep));

        const QString received = engineHome.filePath(QStringLiteral("Downloads/Tembrel recibidos"));
        QMap<QString, QByteArray> sent = treeOf(folder);
        QMap<QString, QByteArray> arrived = treeOf(received + QLatin1Char('/') + folderName);
        EXPECT_EQ(arrived, sent);
        QFile textFile(received + QLatin1Char('/') + textName);
        ASSERT_TRUE(textFile.open(QIODevice::ReadOnly)) << textName.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(textFile.readAll(), QCryptographicHash::Sha256),
                  QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));

        // The queue shows the send as an outbound row.
        bool outbound = false;
        for (const TransferRow &row : container->read(queueRowsProvider).rows)
            outbound = outbound || (row.direction == RowDirection::outbound && row.peerAlias == QStringLiteral("Dani"));
        EXPECT_TRUE(outbound);
    }

    std::unique_ptr<NetnsLab> lab;
    // These folders are declared ahead of the engine and the container, so they are removed only
    // after whatever writes in them is gone.
    QTemporaryDir appHome;
    QTemporaryDir engineHome;
    QTemporaryDir sources;
    std::unique_ptr<EngineProcess> engine;
    std::optional<test::AppEnvironment> environment;
    std::unique_ptr<NetnsScope> scope;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppRouter> router;
    QQuickView view;
    std::unique_ptr<SendViewModel> model;
};

} // namespace

// Both sends use one page and one engine. The first has to answer the PIN prompt and the second
// must get by without it. The folder names differ, so files from the first send cannot pass for
// those of the second.
TEST_F(SendInNetns, AFolderAndATypedTextArriveAsSentWithAndWithoutCompression)
{
    openPage();
    sendFolderAndText(QStringLiteral("Carpeta sin comprimir"), true);
    test::runTask(container->notifier(transferPreferencesProvider)->setCompressOnSend(true));
    // The first send moved the router on to the queue, so the screen counts as gone and kept its selection.
    model->selection()->clear();
    sendFolderAndText(QStringLiteral("Carpeta comprimida"), false);
    EXPECT_EQ(engine->quit(), 0);
}

} // namespace tembrel
