/*
 * Opens picker requests and answers them by clicking in the dialogs that appear inside the test's
 * view. open() returns a request number, the helpers search the scene for the dialog's files and
 * buttons, and answerOf() waits for the signal that carries the same number. The view, the channel
 * and the spy are new for each test, while the home folder is shared by the suite. answerOf()
 * expects exactly one recorded answer, so a test that makes several requests clears the spy before
 * each one.
 */
#include "app/app_entry.h"
#include "host/plugins/picker/picker_plugin.h"
#include "tests/app/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using tembrel::host::PickerChannel;

namespace {

// The picker over a plain view, in a home folder of the test's own that holds a few files. Offscreen there is no
// platform dialog, so each request shows Qt Quick's own dialog, which the test drives as a person would.
class PickerPluginTest : public testing::Test
{
protected:
    // Runs once, before the first fixture is built, so HOME and the working folder are in place
    // before a dialog decides where to begin.
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir;
        qputenv("HOME", home->path().toUtf8());
        QDir::setCurrent(home->path());
        const QDir root(home->path());
        root.mkpath(QStringLiteral("photos"));
        for (const char *name : {"notes.txt", "photo.png", "clip.mp4"}) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
    static void TearDownTestSuite() { delete home; }

    PickerPluginTest()
    {
        view.setSource(QUrl(QStringLiteral("data:text/plain,import QtQuick; Item {}")));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 700);
        view.show();
        // Clicks are sent to the window, so it has to be on screen before a test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QString path(const char *name) const { return QDir(home->path()).filePath(QString::fromLatin1(name)); }

    // Every visible item of the scene, the dialogs' popups included, that is of this class or derives from it.
    QList<QQuickItem *> itemsOf(const char *className) const
    {
        QList<QQuickItem *> found;
        // The walk starts at the window's content item and not at the root object, because popups
        // live in an overlay beside the root.
        QList<QQuickItem *> pending{view.contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            // An item's visibility includes that of its parents, so the whole branch below a
            // hidden item can be left out.
            if (!item->isVisible())
                continue;
            if (item->inherits(className))
                found.append(item);
            pending.append(item->childItems());
        }
        return found;
    }

    void click(QQuickItem *item)
    {
        // The centre is computed in the item's own coordinates and mapped to the scene, which
        // matches the window coordinates the click needs.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // The files the dialog's list shows now, by their visible delegates.
    std::map<QString, QQuickItem *> listed(const char *delegateClass) const
    {
        std::map<QString, QQuickItem *> files;
        // The map sorts by path, so the result does not depend on the order in which the scene was
        // walked.
        for (QQuickItem *item : itemsOf(delegateClass))
            files[item->property("file").toUrl().toLocalFile()] = item;
        return files;
    }

    // The delegate that shows `file`, once the dialog has listed it.
    QQuickItem *delegateFor(const char *delegateClass, const QString &file)
    {
        QQuickItem *match = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The list is read afresh on each poll, since delegates come and go while the
                // folder loads. After 5 seconds without a match the result is null, which callers
                // have to check.
                const auto files = listed(delegateClass);
                const auto found = files.find(file);
                match = found == files.end() ? nullptr : found->second;
                return match != nullptr;
            },
            5000);
        return match;
    }

    // The dialog's button with this text (mnemonic marks left out).
    QQuickItem *button(const QString &text)
    {
        QQuickItem *match = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QQuickItem *item : itemsOf("QQuickAbstractButton"))
                    if (item->property("text").toString().remove(QLatin1Char('&')) == text)
                        match = item;
                return match != nullptr;
            },
            5000);
        return match;
    }

    // Opens a request as the application does: the kinds that filter carry a label and their patterns.
    quint64 open(int kind, const QString &label = QStringLiteral("Imágenes"))
    {
        QStringList patterns;
        // An image request carries *.png and *.jpg, and a media request adds *.mp4. The other
        // kinds send no patterns and therefore an empty label.
        if (kind == TEMBREL_PICK_IMAGE || kind == TEMBREL_PICK_MEDIA)
            patterns = {QStringLiteral("*.png"), QStringLiteral("*.jpg")};
        if (kind == TEMBREL_PICK_MEDIA)
            patterns.append(QStringLiteral("*.mp4"));
        return channel.open(kind, patterns.isEmpty() ? QString() : label, patterns);
    }

    QStringList answerOf(quint64 request)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000));
        // The failed EXPECT above does not stop the function, so the empty spy must be caught
        // before first() is called. The returned text matches no expected answer.
        if (answers.isEmpty())
            return {QStringLiteral("no answer")};
        EXPECT_EQ(answers.size(), 1);
        // The signal's first argument is the request number and its second the chosen paths.
        EXPECT_EQ(answers.first().at(0).toULongLong(), request);
        return answers.first().at(1).toStringList();
    }

    static inline QTemporaryDir *home = nullptr;
    // The order of these three matters: the channel is built from the view and its engine, and the
    // spy from the channel. Destruction runs the other way, so neither outlives what it refers to.
    QQuickView view;
    PickerChannel channel{*view.engine(), view};
    QSignalSpy answers{&channel, &PickerChannel::answered};
};

// A request kind and the name of a file in the home folder that this kind lists.
struct FileCase
{
    int kind;
    const char *chosen;
};

} // namespace

TEST_F(PickerPluginTest, EachFileKindAnswersWithTheChosenFileOnce)
{
    for (const FileCase &pick : {FileCase{TEMBREL_PICK_FILES, "notes.txt"}, FileCase{TEMBREL_PICK_MEDIA, "clip.mp4"},
                                 FileCase{TEMBREL_PICK_IMAGE, "photo.png"}}) {
        SCOPED_TRACE(pick.kind);
        answers.clear();
        const quint64 request = open(pick.kind);
        // The caller learns the request number only when open() returns, so an answer sent during
        // the call could not be matched to it.
        EXPECT_TRUE(answers.isEmpty()) << "never inside the request";
        QQuickItem *delegate = delegateFor("QQuickFileDialogDelegate", path(pick.chosen));
        ASSERT_NE(delegate, nullptr) << "the dialog lists the home folder";
        click(delegate);
        // From here to the end of the loop body this name hides the fixture's open().
        QQuickItem *open = button(QStringLiteral("Open"));
        ASSERT_NE(open, nullptr);
        if (pick.kind == TEMBREL_PICK_FILES) {
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/host");
            QDir().mkpath(folder);
            EXPECT_TRUE(view.grabWindow().save(folder + QStringLiteral("/picker_files.png")));
        }
        click(open);
        EXPECT_EQ(answerOf(request), QStringList{path(pick.chosen)});
        // Gives a second, unwanted answer time to arrive before the count is checked again.
        QTest::qWait(50);
        EXPECT_EQ(answers.size(), 1);
    }
}

TEST_F(PickerPluginTest, TheMediaAndImageKindsListOnlyWhatTheyOffer)
{
    // The files the open dialog lists once its folder has been read and filtered.
    const auto filesShown = [&](int kind, const QStringList &expected) {
        answers.clear();
        const quint64 request = open(kind);
        QStringList files;
        const bool settled = QTest::qWaitFor(
            [&] {
                files.clear();
                // Folders are dropped, as "photos" may be listed whatever the filter is. The names
                // come out sorted by path, so the expected lists must be in that order too:
                // clip.mp4 before photo.png.
                for (const auto &[file, delegate] : listed("QQuickFileDialogDelegate"))
                    if (QFileInfo(file).isFile())
                        files.append(QFileInfo(file).fileName());
                return files == expected;
            },
            5000);
        // The dialog is closed and its answer awaited before the next kind is opened, so no late
        // answer falls into the next request. On a timeout the last list seen is returned, and the
        // failure shows it.
        click(button(QStringLiteral("Cancel")));
        (void)answerOf(request);
        return settled ? expected : files;
    };
    const QStringList images{QStringLiteral("photo.png")};
    const QStringList media{QStringLiteral("clip.mp4"), QStringLiteral("photo.png")};
    EXPECT_EQ(filesShown(TEMBREL_PICK_IMAGE, images), images);
    EXPECT_EQ(filesShown(TEMBREL_PICK_MEDIA, media), media);
}

TEST_F(PickerPluginTest, TheFilterIsShownUnderTheLabelItCameWith)
{
    // Two labels show that the text comes from the request and is not fixed in the picker.
    for (const QString &label : {QStringLiteral("Imágenes y videos"), QStringLiteral("Images and videos")}) {
        SCOPED_TRACE(label.toStdString());
        answers.clear();
        const quint64 request = open(TEMBREL_PICK_MEDIA, label);
        QString shown;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QQuickItem *box : itemsOf("QQuickComboBox"))
                    shown = box->property("displayText").toString();
                // The dialog appends the patterns to the label, so the second label must appear as
                // "Images and videos (*.png *.jpg *.mp4)".
                return shown == label + QStringLiteral(" (*.png *.jpg *.mp4)");
            },
            5000))
            << shown.toStdString();
        click(button(QStringLiteral("Cancel")));
        (void)answerOf(request);
    }
}

TEST_F(PickerPluginTest, TheFolderKindAnswersWithTheChosenFolder)
{
    const quint64 request = open(TEMBREL_PICK_FOLDER);
    QQuickItem *delegate = delegateFor("QQuickFileDialogDelegate", path("photos"));
    ASSERT_NE(delegate, nullptr);
    // One click only selects the folder; it is the Open button that makes it the answer.
    click(delegate);
    QQuickItem *open = button(QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    click(open);
    EXPECT_EQ(answerOf(request), QStringList{path("photos")});
}

TEST_F(PickerPluginTest, EveryKindAnswersWithNothingWhenCancelled)
{
    for (const int kind : {TEMBREL_PICK_FILES, TEMBREL_PICK_FOLDER, TEMBREL_PICK_MEDIA, TEMBREL_PICK_IMAGE}) {
        SCOPED_TRACE(kind);
        answers.clear();
        const quint64 request = open(kind);
        QQuickItem *cancel = button(QStringLiteral("Cancel"));
        ASSERT_NE(cancel, nullptr);
        click(cancel);
        // Cancelling still produces an answer, an empty list under the request's number, so the
        // caller knows that the request is over.
        EXPECT_EQ(answerOf(request), QStringList{});
    }
}

TEST_F(PickerPluginTest, AnUnknownKindIsAnsweredWithNothingInALaterTurn)
{
    // No dialog is driven here: the empty answer has to come by itself once answerOf() lets the
    // event loop run.
    const quint64 request = open(42);
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(answerOf(request), QStringList{});
}
