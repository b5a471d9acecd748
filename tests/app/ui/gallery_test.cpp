/*
 * Draws QML scenes, puts them through each pairing of three themes and two languages, and saves a
 * screenshot of each state. The first test shows the gallery scene; the second lays notices and
 * dialogs over a plain background and closes each dialog before the next state. Apart from null
 * checks and the cancelled question's result, nothing judges the pictures, so a wrong look does
 * not fail a test. Theme and language outlive a single screenshot, so both tests end by going back
 * to variant 0 and Spanish.
 */
#include "core/i18n/locale_settings.h"
#include "core/widgets/notice_board.h"
#include "notice_layer.h"
#include "qml_scene.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

// Renders every shared widget in the three themes and both languages and saves the screenshots under
// artifacts/ui beside the test, for a person to look at.
namespace {

// The variant is the number passed to the scene's setVariant; the name only goes into the
// screenshot's file name.
const struct
{
    int variant;
    const char *name;
} kThemes[] = {{0, "light"}, {1, "dark"}, {2, "amoled"}};

// The path is fixed at compile time by a macro. A failed open is recorded as a test failure but
// does not stop here: the function then returns an empty array.
QByteArray galleryQml()
{
    QFile file(QStringLiteral(TEMBREL_GALLERY_QML));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TEMBREL_GALLERY_QML;
    return file.readAll();
}

// Builds a picture in memory, so the gallery needs no image file, and returns it as PNG bytes. The
// gradient fills the whole image first, which matters because a new QImage starts with undefined
// pixels. The lower ellipse reaches down to 62 + 60 = 122, so the 96-pixel edge cuts it off.
QByteArray samplePicture()
{
    QImage image(96, 96, QImage::Format_ARGB32);
    QPainter painter(&image);
    QRadialGradient gradient(QPointF(30, 30), 90);
    gradient.setColorAt(0, QColor(0xFD, 0xE6, 0x8A));
    gradient.setColorAt(1, QColor(0xF9, 0x73, 0x16));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(0x1F, 0x29, 0x37));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(30, 22, 36, 36));
    painter.drawEllipse(QRectF(14, 62, 68, 60));
    // Painting has to end before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Creates missing parent folders too, and an existing folder is no error, so each save can call
// this.
QString artifactsFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/ui");
    QDir().mkpath(folder);
    return folder;
}

// Waits, grabs the window and writes a PNG. The fatal assertion on an empty grab leaves only this
// function; the calling test records the failure and carries on with its next picture.
void save(QmlScene &scene, const QString &name)
{
    spin(350ms); // entry transitions and the first glide settle
    const QImage shot = scene.view().grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString path = artifactsFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

// Runs the locale change to its end, then lets the event loop turn so that the next grab shows the
// new language.
void switchLanguage(AppLocale locale)
{
    runTask(LocaleSettings::instance().setLocale(locale));
    spin(50ms); // the screens follow one turn later
}

} // namespace

TEST(Gallery, EveryWidgetInEveryThemeAndLanguage)
{
    QmlScene scene(galleryQml(), QSize(1280, 1160));
    ASSERT_NE(scene.root(), nullptr);
    scene.root()->setProperty("avatarPicture", samplePicture());
    // Language is the outer loop, so it changes twice and the theme six times, giving 2 x 3 = 6
    // pictures. Both parts are in the file name, so none overwrites another.
    for (const AppLocale locale : {AppLocale::es, AppLocale::en}) {
        switchLanguage(locale);
        for (const auto &theme : kThemes) {
            scene.call("setVariant", {theme.variant});
            save(scene, QStringLiteral("gallery-%1-%2").arg(QLatin1String(theme.name), languageCode(locale)));
        }
    }
    // The locale settings are one instance for the process, so without this a later test would
    // start in English.
    scene.call("setVariant", {0});
    switchLanguage(AppLocale::es);
}

TEST(Gallery, NoticesAndDialogs)
{
    // A plain backdrop for the layer. Its setVariant writes to AppTheme itself, and longLog
    // returns 60 joined lines for the last picture.
    const QByteArray qml = R"qml(
import QtQuick
import Tembrel.Ui
Rectangle {
    id: root
    width: 1000; height: 700
    color: AppTheme.pageBackground
    function setVariant(variant) { AppTheme.variant = variant }
    function longLog() {
        let lines = []
        for (let i = 1; i <= 60; ++i)
            lines.push("[" + i + "] upload chunk " + i + " of 60 failed: timed out after 30000 ms (retrying)")
        return lines.join("\n")
    }
    Column {
        anchors.centerIn: parent
        spacing: 16
        TemText { text: "Tembrel"; textStyle: TembrelText.Display; anchors.horizontalCenter: parent.horizontalCenter }
        TemText { text: "Headline 32 · Title 20 · Body 14"; textStyle: TembrelText.HeadlineLg; anchors.horizontalCenter: parent.horizontalCenter }
        TemText { text: "JetBrains Mono · 192.168.1.24:54317"; textStyle: TembrelText.Mono; size: 14; color: AppTheme.secondaryText; anchors.horizontalCenter: parent.horizontalCenter }
    }
}
)qml";
    QmlScene scene(qml, QSize(1000, 700));
    ASSERT_NE(scene.root(), nullptr);
    NoticeBoard board;
    QQuickItem *layer = showNoticeLayer(scene.view(), board);
    ASSERT_NE(layer, nullptr);
    // An untyped QML function takes and returns QVariant, hence the wrapping. If the call fails,
    // the variant stays empty and the result is a null pointer, which callers assert against.
    const auto errorDetail = [&](const QString &detail) {
        QVariant dialog;
        QMetaObject::invokeMethod(layer, "showErrorDetail", Q_RETURN_ARG(QVariant, dialog), Q_ARG(QVariant, detail));
        return dialog.value<QObject *>();
    };
    for (const AppLocale locale : {AppLocale::es, AppLocale::en}) {
        switchLanguage(locale);
        const QString language = languageCode(locale);
        for (const auto &theme : kThemes) {
            scene.call("setVariant", {theme.variant});
            const QString suffix = QStringLiteral("%1-%2").arg(QLatin1String(theme.name), language);

            board.showPill(QStringLiteral("Enviado a 2 dispositivos"), true);
            save(scene, QStringLiteral("pill-success-") + suffix);
            board.showPill(QStringLiteral("Buscando dispositivos…"));
            save(scene, QStringLiteral("pill-neutral-") + suffix);

            board.showPill(QStringLiteral("No se pudo enviar a Ana’s Pixel 8: conexión rechazada por el receptor"),
                           false, true, QStringLiteral("x"));
            QObject *dialog = errorDetail(QStringLiteral(
                "SocketError: Connection refused (111)\n  at TransferClient.prepareUpload (transfer_client.cpp:214)\n"
                "  at TransferService.sendFiles (transfer_service.cpp:88)\nhost=192.168.1.24 port=54317 "
                "protocol=https\nattempt 3 of 3, last status: none"));
            ASSERT_NE(dialog, nullptr);
            save(scene, QStringLiteral("error-dialog-") + suffix);
            // The pause after closing lets the dialog go before the next state is captured.
            QMetaObject::invokeMethod(dialog, "close");
            spin(200ms);

            TextQuestion question;
            question.title = QStringLiteral("Añadir dispositivo");
            question.hint = QStringLiteral("192.168.1.42");
            question.body = QStringLiteral("Escribe la dirección IP del otro equipo.");
            question.labelText = QStringLiteral("Dirección IP");
            question.initialValue = QStringLiteral("192.168.1.");
            question.maxLength = 15;
            question.confirmLabel = QStringLiteral("Añadir");
            // The task is kept rather than run here: it ends only when the dialog is answered, so
            // waiting now would block before the picture is taken. The dialog must already exist
            // when ask returns, as the next line looks it up at once.
            QCoro::Task<std::optional<QString>> asked = board.ask(question);
            QObject *input = layer->findChild<QObject *>(QStringLiteral("textInputDialog"));
            ASSERT_NE(input, nullptr);
            save(scene, QStringLiteral("text-dialog-") + suffix);
            // Cancelling completes the pending question, so the task can be run to its end and
            // must give no value.
            QMetaObject::invokeMethod(input, "cancel");
            EXPECT_EQ(runTask(std::move(asked)), std::nullopt);
            spin(200ms);
        }
    }
    // A log longer than the dialog scrolls inside its box.
    scene.call("setVariant", {0});
    // The loop above ended in English and the variant was just set back to 0, which is why the
    // file name below says light and en.
    QObject *dialog = errorDetail(scene.call("longLog").toString());
    ASSERT_NE(dialog, nullptr);
    save(scene, QStringLiteral("error-dialog-long-light-en"));
    QMetaObject::invokeMethod(dialog, "close");
    spin(200ms);
    switchLanguage(AppLocale::es);
}
