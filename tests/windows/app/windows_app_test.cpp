// The Windows program under Wine, in one namespace of a lab, and a Linux engine in the other: what a person on the
// Windows machine sees and does, and what crosses the network between the two systems.
#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"
#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/app/qt_printers.h"
#include "tests/platform/http/raw_http_client.h"
#include "tests/support/file_tree.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/windows/app/windows_app.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;
using test::WindowsApp;

constexpr auto kStart = 90s;     // Wine and the program start, the first place shows
constexpr auto kDiscovery = 40s; // the two find each other
constexpr auto kTransfer = 120s; // a folder of 20 MiB crosses
const QString kWindowsAlias = QStringLiteral("Ventana");
const QString kLinuxAlias = QStringLiteral("Linus");

const Translations &tables()
{
    return LocaleSettings::instance().providerTable();
}

class WindowsAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString skipReason;
        m_lab =
            NetnsLab::createPair(QStringLiteral("lin"), QStringLiteral("win"), QStringLiteral("10.77.41"), &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        m_layout = qEnvironmentVariable("TEMBREL_WINDOWS_LAYOUT");
        ASSERT_TRUE(QFile::exists(m_layout + QStringLiteral("/tembrel.exe"))) << m_layout.toStdString();
    }

    // The Windows program with its first run behind it, the alias "Ventana" and `settings` (more JSON members)
    // stored, started with `arguments`; its driver answers.
    WindowsApp &startWindows(const QByteArray &settings = {}, const QStringList &arguments = {})
    {
        if (const std::optional<QString> failed = m_windowsMachine.prepare(settings))
            ADD_FAILURE() << failed->toStdString();
        m_windows = std::make_unique<WindowsApp>(*m_lab, QStringLiteral("win"), m_layout, m_windowsMachine, arguments);
        EXPECT_TRUE(m_windows->started(kStart)) << m_windows->transcript().toStdString();
        return *m_windows;
    }

    ::testing::AssertionResult shows(WindowsApp &app, const QString &name)
    {
        if (app.where(name, kStart))
            return ::testing::AssertionSuccess();
        return missing(app, name);
    }

    ::testing::AssertionResult clicks(WindowsApp &app, const QString &name)
    {
        if (app.click(name, kStart))
            return ::testing::AssertionSuccess();
        return missing(app, name);
    }

    static ::testing::AssertionResult missing(WindowsApp &app, const QString &name)
    {
        return ::testing::AssertionFailure() << "no " << name.toStdString() << " to reach in "
                                             << app.names().join(QLatin1Char('|')).toStdString() << "\n"
                                             << app.transcript().toStdString();
    }

    std::unique_ptr<NetnsLab> m_lab;
    QString m_layout;
    QTemporaryDir m_windowsHome;
    test::WinePrefix m_windowsMachine{m_windowsHome.path(), kWindowsAlias};
    QTemporaryDir m_linuxHome;
    std::unique_ptr<WindowsApp> m_windows;
};

// The program's arguments are the application's: ones that look like Qt's own options are not Qt's.
TEST_F(WindowsAppTest, StartsAtHomeInItsWindowAndEndsWhenClosed)
{
    WindowsApp &app = startWindows({}, {QStringLiteral("-platform"), QStringLiteral("none-such"),
                                        QStringLiteral("-style"), QStringLiteral("none-such")});
    ASSERT_TRUE(shows(app, tables().home.title));
    const std::optional<QRect> window = app.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, QRect(10, 10, 1280, 720));
    const QImage picture = test::saveScreenshot(*window, QStringLiteral("home"));
    ASSERT_FALSE(picture.isNull());
    // Something is drawn: texts, cards and the bar, not one colour from edge to edge.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 50);
    // Qt's own texts (its controls' menus and dialogs) come in Spanish from the Windows folder.
    const std::optional<WindowsApp::Translations> translations = app.translations();
    ASSERT_TRUE(translations);
    EXPECT_TRUE(translations->folder.endsWith(QLatin1String("/data/translations")))
        << translations->folder.toStdString();
    EXPECT_TRUE(translations->spanish);

    // The view fills the window's client area, and follows it when the window is resized.
    const std::optional<WindowsApp::View> before = app.view();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->root, before->view);
    EXPECT_GT(before->view.width(), 1200);
    ASSERT_TRUE(app.resize(QSize(1000, 640))) << app.transcript().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<WindowsApp::View> after = app.view();
            return after && after->view == before->view - QSize(280, 80) && after->root == after->view;
        },
        10000))
        << app.view().value_or(WindowsApp::View{}).view.width();
    EXPECT_EQ(app.quit(), 0);
}

// At start, with no click, the keys reach the application: Tab moves the focus from control to control, Space
// presses the focused one, and typed text lands in the field of the dialog it opened.
TEST_F(WindowsAppTest, TakesTheKeyboardFromTheStartWithoutAClick)
{
    WindowsApp &app = startWindows();
    ASSERT_TRUE(shows(app, tables().home.title));
    // The pointer rests over the window, as a person's would; it clicks nothing.
    const std::optional<QRect> window = app.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app.point(window->center()));
    const QString addPeer = tables().home.add_peer_tooltip;
    QStringList seen;
    constexpr int kMostTabs = 12;
    for (int tab = 0; tab < kMostTabs && !seen.contains(addPeer); ++tab) {
        const QString before = app.focused().value_or(QString());
        ASSERT_TRUE(app.press(QStringLiteral("Tab")));
        QString now;
        (void)QTest::qWaitFor([&] { return (now = app.focused().value_or(QString())) != before; }, 5000);
        ASSERT_NE(now, before) << "Tab moved no focus after " << seen.join(QLatin1Char('|')).toStdString() << "\n"
                               << app.transcript().toStdString();
        seen.append(now);
    }
    ASSERT_TRUE(seen.contains(addPeer)) << seen.join(QLatin1Char('|')).toStdString();
    test::saveScreenshot(*window, QStringLiteral("focus-by-keyboard"));
    ASSERT_TRUE(app.press(QStringLiteral("space")));
    EXPECT_TRUE(app.type(tables().home.add_peer_ip_label, QStringLiteral("10.77.41.9"), kStart))
        << app.names().join(QLatin1Char('|')).toStdString() << "\n"
        << app.transcript().toStdString();
}

// The send screen's file dialog shows.
::testing::AssertionResult opensTheFileDialog(WindowsApp &app)
{
    if (!app.click(tables().send.title, kStart))
        return ::testing::AssertionFailure() << "no send tab\n" << app.transcript().toStdString();
    // A click while the page still slides in is not taken: the card is clicked again until the dialog shows.
    constexpr int kClicks = 3;
    for (int click = 0; click < kClicks; ++click) {
        if (!app.click(tables().send.files_label, kStart))
            break;
        if (QTest::qWaitFor([&] { return app.dialogShows(); }, 15000))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no file dialog; the window shows "
                                         << app.names().join(QLatin1Char('|')).toStdString() << "\n"
                                         << app.transcript().toStdString();
}

// Once the file dialog has closed, the keys are the application's again, with no click.
TEST_F(WindowsAppTest, TakesTheKeyboardBackWhenTheFileDialogCloses)
{
    WindowsApp &app = startWindows();
    ASSERT_TRUE(opensTheFileDialog(app));
    ASSERT_TRUE(app.press(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.dialogShows(); }, 10000));
    const QString before = app.focused().value_or(QString());
    ASSERT_TRUE(app.press(QStringLiteral("Tab")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.focused().value_or(QString()) != before; }, 5000))
        << before.toStdString() << "\n"
        << app.transcript().toStdString();
}

// The main window closed while its file dialog shows (a close posted to it, as the taskbar's close does): the
// dialog ends, the window closes after it, and the program ends as after any close.
TEST_F(WindowsAppTest, EndsWhenClosedWhileTheFileDialogShows)
{
    WindowsApp &app = startWindows();
    ASSERT_TRUE(opensTheFileDialog(app));
    EXPECT_EQ(app.quit(), 0) << app.transcript().toStdString();
}

// Writes a file of `bytes` at `path`.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A drag from the desktop's file manager: the screens that take drops say so while it is over them (the send
// screen's drop zone all over, the settings' avatar row on that row), and take the drop; everywhere else the drag
// is refused, so nothing promises a drop that would be lost.
TEST_F(WindowsAppTest, DragsAreAnsweredWhereAScreenTakesDropsAndRefusedElsewhere)
{
    WindowsApp &app = startWindows();
    ASSERT_TRUE(shows(app, tables().home.title));
    QTemporaryDir desktop;
    const QString letter = desktop.filePath(QStringLiteral("carta.txt"));
    ASSERT_TRUE(writeFile(letter, "hola\n"));
    const std::optional<QRect> window = app.window();
    ASSERT_TRUE(window);
    const QPoint outside = window->bottomRight() + QPoint(100, 100);
    constexpr auto kAnswer = 5s;

    // Home takes no drops.
    ASSERT_TRUE(app.startDrag(letter)) << app.transcript().toStdString();
    ASSERT_TRUE(app.dragTo(window->center()));
    QTest::qWait(1000);
    EXPECT_EQ(app.dragEffect(), QStringLiteral("none"));
    EXPECT_TRUE(app.endDrag(true).endsWith(QLatin1String(" none")));

    // The send screen: the overlay shows while the drag is over the window and goes when it leaves.
    ASSERT_TRUE(clicks(app, tables().send.title));
    ASSERT_TRUE(shows(app, tables().send.drag_or_tap_hint));
    ASSERT_TRUE(app.startDrag(letter));
    ASSERT_TRUE(app.dragTo(window->center()));
    EXPECT_TRUE(app.dragAnswers(QStringLiteral("copy"), kAnswer)) << app.dragEffect().toStdString();
    EXPECT_TRUE(app.where(tables().send.drop_hint, kAnswer)) << app.names().join(QLatin1Char('|')).toStdString();
    test::saveScreenshot(*window, QStringLiteral("drag-over-send"));
    ASSERT_TRUE(app.dragTo(outside));
    EXPECT_TRUE(app.dragAnswers(QStringLiteral("none"), kAnswer));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.names().contains(tables().send.drop_hint); }, 5000));
    ASSERT_TRUE(app.dragTo(window->center() + QPoint(0, 40)));
    EXPECT_TRUE(app.dragAnswers(QStringLiteral("copy"), kAnswer));
    EXPECT_EQ(app.endDrag(true), QStringLiteral("dropped copy"));
    EXPECT_TRUE(shows(app, QStringLiteral("carta.txt")));

    // Settings: the avatar row takes a picture; the rest of the screen takes nothing.
    const QString picture = desktop.filePath(QStringLiteral("cara.png"));
    QImage face(64, 64, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    ASSERT_TRUE(face.save(picture));
    ASSERT_TRUE(clicks(app, tables().common.back));
    ASSERT_TRUE(clicks(app, tables().common.navbar_settings));
    const std::optional<QPoint> avatarRow = app.where(tables().settings.avatar, kStart);
    ASSERT_TRUE(avatarRow) << app.names().join(QLatin1Char('|')).toStdString();
    const std::optional<QPoint> transfers = app.where(tables().settings.transfers, kStart);
    ASSERT_TRUE(transfers);
    ASSERT_TRUE(shows(app, tables().settings.color_tag));
    ASSERT_TRUE(app.startDrag(picture));
    ASSERT_TRUE(app.dragTo(*transfers));
    QTest::qWait(1000);
    EXPECT_EQ(app.dragEffect(), QStringLiteral("none"));
    ASSERT_TRUE(app.dragTo(*avatarRow));
    EXPECT_TRUE(app.dragAnswers(QStringLiteral("copy"), kAnswer)) << app.dragEffect().toStdString();
    EXPECT_EQ(app.endDrag(true), QStringLiteral("dropped copy"));
    // A picture avatar takes the colour tag row's place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.names().contains(tables().settings.color_tag); }, 10000))
        << app.transcript().toStdString();
    test::saveScreenshot(*window, QStringLiteral("avatar-dropped"));
}

// A folder as a person sends one: nested files, names beyond ASCII, 20 MiB of random bytes and an empty folder.
QString makeFolder(const QString &parent)
{
    const QString root = parent + QStringLiteral("/Proyecto");
    const auto write = [&](const QString &relative, const QByteArray &bytes) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QByteArray random(20 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(41);
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / int(sizeof(quint32)));
    EXPECT_TRUE(write(QStringLiteral("notas.txt"), "hola desde Linux\n"));
    EXPECT_TRUE(write(QStringLiteral("datos/muestra.bin"), random));
    EXPECT_TRUE(write(QStringLiteral("datos/más hondo/canción ñ.md"), "# letra\n"));
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/vacía")));
    return root;
}

TEST_F(WindowsAppTest, AFolderFromLinuxArrivesWholeOnceTheConsentIsClicked)
{
    WindowsApp &app = startWindows();
    ASSERT_TRUE(shows(app, tables().home.title));
    const QString folder = makeFolder(m_linuxHome.path());
    EngineProcess linux(*m_lab, QStringLiteral("lin"), m_linuxHome.path(), kLinuxAlias);
    const std::optional<QString> windows = linux.findPeer(kWindowsAlias, kDiscovery);
    ASSERT_TRUE(windows) << linux.transcript().toStdString() << app.transcript().toStdString();

    linux.command(QStringLiteral("send %1 %2").arg(*windows, folder));
    ASSERT_TRUE(shows(app, tables().receive.accept));
    test::saveScreenshot(app.window().value_or(QRect()), QStringLiteral("consent"));
    ASSERT_TRUE(clicks(app, tables().receive.accept));
    ASSERT_TRUE(linux.next(QStringLiteral("sent"), kTransfer))
        << linux.transcript().toStdString() << app.transcript().toStdString();
    EXPECT_EQ(test::treeOf(m_windowsMachine.receiveFolder() + QStringLiteral("/Proyecto")), test::treeOf(folder));
}

TEST_F(WindowsAppTest, SendsAFileBackAndKeepsItsPinAndSettingsAcrossARestart)
{
    WindowsApp &app = startWindows();
    ASSERT_TRUE(shows(app, tables().home.title));
    EngineProcess linux(*m_lab, QStringLiteral("lin"), m_linuxHome.path(), kLinuxAlias);
    ASSERT_TRUE(shows(app, kLinuxAlias)) << linux.transcript().toStdString();

    // A file dropped on the send screen goes to the Linux engine, which accepts it.
    QTemporaryDir outbox;
    const QString letter = outbox.path() + QStringLiteral("/carta para Linus.txt");
    {
        QFile file(letter);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("querido Linus: hola desde Windows\n");
    }
    ASSERT_TRUE(clicks(app, tables().send.title));
    ASSERT_TRUE(shows(app, tables().send.drag_or_tap_hint));
    ASSERT_TRUE(app.drop(letter));
    // The dropped file's row pushes the destination row down: it is clicked once the row is there.
    ASSERT_TRUE(shows(app, QStringLiteral("carta para Linus.txt")));
    ASSERT_TRUE(clicks(app, tables().send.select_destination_state + QStringLiteral(": ") +
                                tables().send.tap_to_choose_device));
    ASSERT_TRUE(clicks(app, kLinuxAlias));
    test::saveScreenshot(app.window().value_or(QRect()), QStringLiteral("destinations"));
    ASSERT_TRUE(shows(app, tables().send.plural_destinations(1)));
    ASSERT_TRUE(clicks(app, tables().send.plural_destinations(1)));
    ASSERT_TRUE(clicks(app, tables().send.send_button));
    const bool asked = bool(linux.next(QStringLiteral("consent-request"), kTransfer));
    test::saveScreenshot(app.window().value_or(QRect()), QStringLiteral("sending"));
    ASSERT_TRUE(asked) << linux.transcript().toStdString() << app.transcript().toStdString();
    linux.command(QStringLiteral("consent accept"));
    ASSERT_TRUE(linux.next(QStringLiteral("received-completed"), kTransfer)) << linux.transcript().toStdString();
    const QMap<QString, QByteArray> arrived =
        test::treeOf(m_linuxHome.path() + QStringLiteral("/Downloads/Tembrel recibidos"));
    EXPECT_EQ(arrived, test::treeOf(outbox.path())) << QStringList(arrived.keys()).join(QLatin1Char('|')).toStdString();

    // A receive PIN and HTTPS, set in the settings screen, outlive the program.
    const QString pin = QStringLiteral("4321");
    ASSERT_TRUE(clicks(app, tables().common.navbar_settings));
    ASSERT_TRUE(clicks(app, tables().settings.require_pin));
    ASSERT_TRUE(app.checked(tables().settings.require_pin, kStart));
    ASSERT_TRUE(clicks(app, tables().settings.set_pin)) << app.names().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(shows(app, tables().settings.set_pin_dialog));
    ASSERT_TRUE(app.type(tables().settings.set_pin_dialog, pin, kStart));
    ASSERT_TRUE(clicks(app, tables().common.save));
    ASSERT_TRUE(clicks(app, tables().settings.use_https));
    // Closed once the switch shows the choice, as a person would.
    ASSERT_TRUE(app.checked(tables().settings.use_https, kStart));
    test::saveScreenshot(app.window().value_or(QRect()), QStringLiteral("settings"));
    EXPECT_EQ(app.quit(), 0);

    WindowsApp &again = startWindows();
    ASSERT_TRUE(shows(again, tables().home.title));
    // The server may first listen over HTTP while the stored HTTPS choice and its identity load; what the Linux
    // engine sees settles on HTTPS.
    const std::optional<QString> windows = linux.findPeer(kWindowsAlias, kDiscovery, QStringLiteral("https"));
    ASSERT_TRUE(windows) << linux.transcript().toStdString();
    linux.command(QStringLiteral("send %1 %2").arg(*windows, makeFolder(m_linuxHome.path())));
    ASSERT_TRUE(linux.next(QStringLiteral("pin-request wrong=0"), kTransfer)) << linux.transcript().toStdString();
    linux.command(QStringLiteral("pin ") + pin);
    ASSERT_TRUE(shows(again, tables().receive.accept)) << linux.transcript().toStdString();
    test::saveScreenshot(again.window().value_or(QRect()), QStringLiteral("consent-after-restart"));
    ASSERT_TRUE(clicks(again, tables().receive.accept));
    ASSERT_TRUE(linux.next(QStringLiteral("sent"), kTransfer)) << linux.transcript().toStdString();
}

// Names a sender may give that must never leave the receive folder on Windows: parents, drive letters (Z: is
// Wine's door to the Linux root), UNC and device paths, streams, reserved names, trailing dots and spaces.
const QStringList kHostileNames{
    QStringLiteral("../../fuera.txt"),
    QStringLiteral("..\\..\\fuera.txt"),
    QStringLiteral("C:\\fuera.txt"),
    QStringLiteral("C:fuera.txt"),
    QStringLiteral("Z:\\tmp\\fuera.txt"),
    QStringLiteral("\\\\?\\C:\\fuera.txt"),
    QStringLiteral("\\\\servidor\\c$\\fuera.txt"),
    QStringLiteral("/tmp/fuera.txt"),
    QStringLiteral("a\\..\\..\\fuera.txt"),
    QStringLiteral("fuera.txt:flujo"),
    QStringLiteral("CON"),
    QStringLiteral("NUL.txt"),
    QStringLiteral("fuera.txt. . ."),
    QStringLiteral("carpeta /fuera.txt"),
};

// One file from a sender that writes its own requests: its name goes out as relative path and file name alike.
// The receiver's answer to the announcement (200 and then the upload's, or the refusal).
int sendHostile(const QHostAddress &receiver, quint16 port, const QString &name, const QByteArray &bytes)
{
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("n"), name}}).toJson(QJsonDocument::Compact);
    const QByteArray quoted = json.mid(5, json.size() - 6); // the name as a JSON string, quotes included
    const QByteArray announcement =
        R"({"info":{"alias":"Intruso","deviceModel":null,"deviceType":"desktop","fingerprint":"hostil",)"
        R"("port":53317,"protocol":"http"},"files":{"f":{"id":"f","fileName":)" +
        quoted + R"(,"size":)" + QByteArray::number(bytes.size()) + R"(,"relativePath":)" + quoted + "}}}";
    test::RawHttpClient client(port, false, QHostAddress(), receiver);
    if (!client.connected())
        return -1;
    client.send("POST /api/tembrel/v1/prepare-upload HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Content-Length: " +
                QByteArray::number(announcement.size()) + "\r\n\r\n" + announcement);
    const std::optional<test::RawResponse> prepared = client.read();
    if (!prepared || prepared->status != 200)
        return prepared ? prepared->status : -1;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(prepared->body)).object();
    const QByteArray session = answer.value(QStringLiteral("sessionId")).toString().toUtf8();
    const QByteArray token =
        answer.value(QStringLiteral("files")).toObject().value(QStringLiteral("f")).toString().toUtf8();
    client.send("POST /api/tembrel/v1/upload?sessionId=" + session + "&fileId=f&token=" + token +
                " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes);
    const std::optional<test::RawResponse> uploaded = client.read();
    return uploaded ? uploaded->status : -1;
}

TEST_F(WindowsAppTest, NoNameFromTheNetworkLeavesTheReceiveFolder)
{
    // Nobody is asked: every announcement that the receiver takes is stored at once.
    WindowsApp &app = startWindows(R"(,"tembrel.transfer.requireConsent":false)");
    ASSERT_TRUE(shows(app, tables().home.title));
    EngineProcess linux(*m_lab, QStringLiteral("lin"), m_linuxHome.path(), kLinuxAlias);
    const std::optional<QStringList> peers = [&]() -> std::optional<QStringList> {
        if (!linux.findPeer(kWindowsAlias, kDiscovery))
            return std::nullopt;
        return linux.list(QStringLiteral("peers"), QStringLiteral("peer"), QStringLiteral("peers-end"), 10s);
    }();
    ASSERT_TRUE(peers && !peers->isEmpty()) << linux.transcript().toStdString();
    // "peer <fingerprint> <ip> <port> <protocol> <alias>"
    const QString windows = *std::find_if(peers->begin(), peers->end(), [](const QString &peer) {
        return peer.section(QLatin1Char(' '), 5) == kWindowsAlias;
    });
    const QHostAddress address(windows.section(QLatin1Char(' '), 2, 2));
    const quint16 port = quint16(windows.section(QLatin1Char(' '), 3, 3).toUInt());

    const QByteArray marker = "hostil " + QByteArray::number(QCoreApplication::applicationPid());
    int stored = 0;
    {
        test::NetnsScope scope(m_lab->netns(QStringLiteral("lin")));
        for (const QString &name : kHostileNames) {
            const int status = sendHostile(address, port, name, marker);
            EXPECT_TRUE(status == 200 || status == 400) << name.toStdString() << ": " << status;
            stored += status == 200 ? 1 : 0;
        }
    }
    // What was taken lies inside the receive folder; nothing with the marker is anywhere else in the Windows
    // user's world, nor where Z: leads.
    const QString inside = QDir(m_windowsMachine.receiveFolder()).canonicalPath() + QLatin1Char('/');
    const auto holdsMarker = [&](const QString &path) {
        QFile file(path);
        return file.size() == marker.size() && file.open(QIODevice::ReadOnly) && file.readAll() == marker;
    };
    int found = 0;
    for (QDirIterator it(m_windowsHome.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (!holdsMarker(path))
            continue;
        ++found;
        EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(inside)) << path.toStdString();
    }
    EXPECT_EQ(found, stored);
    EXPECT_GT(stored, 0);
    EXPECT_FALSE(holdsMarker(QStringLiteral("/tmp/fuera.txt")));
    EXPECT_FALSE(holdsMarker(QStringLiteral("/fuera.txt")));
}

} // namespace
} // namespace tembrel
