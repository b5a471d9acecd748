/*
 * Sends drag events straight to a window and checks what DropReceiver accepts and which signals it
 * gives. Each helper builds its event on the stack, delivers it with sendEvent, which returns only
 * after it has been handled, and then reads the outcome from the event. Spies count the entered,
 * left and dropped signals, so the tests can check that refused or repeated events stay silent.
 */
#include "host/plugins/drop/drop_plugin.h"

#include <QMimeData>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using tembrel::host::DropReceiver;

namespace {

// A window with a drop receiver, and drag events sent to it as the platform would send them.
class DropPluginTest : public testing::Test
{
protected:
    DropPluginTest() : receiver(window)
    {
        window.resize(400, 300);
        window.show();
    }

    QMimeData *urls(const QList<QUrl> &list)
    {
        auto *data = new QMimeData;
        data->setUrls(list);
        // The events only point to the data and do not own it, so the fixture keeps it for the
        // whole test, through enter, move and drop.
        mimeData.emplace_back(data);
        return data;
    }

    bool enter(QMimeData *data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDragEnterEvent event(QPoint(20, 30), actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        // Kept in a member because the event, with the action the receiver chose, ends with this
        // function.
        lastAction = event.dropAction();
        return event.isAccepted();
    }
    bool move(QMimeData *data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDragMoveEvent event(QPoint(50, 60), actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        lastAction = event.dropAction();
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&window, &event);
    }
    bool drop(QMimeData *data, QPointF position, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDropEvent event(position, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        lastAction = event.dropAction();
        return event.isAccepted();
    }

    // The order matters: the receiver is built on the window and the spies on the receiver, and
    // they are destroyed in reverse.
    QQuickWindow window;
    DropReceiver receiver;
    QSignalSpy entered{&receiver, &DropReceiver::entered};
    QSignalSpy left{&receiver, &DropReceiver::left};
    QSignalSpy dropped{&receiver, &DropReceiver::dropped};
    Qt::DropAction lastAction = Qt::IgnoreAction;
    std::vector<std::unique_ptr<QMimeData>> mimeData;
};

} // namespace

TEST_F(DropPluginTest, ADropGivesTheLocalPathsInOrderWithAnEmptyOneForEveryOtherUrl)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("a file.txt"));
    const QString subfolder = folder.filePath(QStringLiteral("sub"));
    // Five urls give five entries: the file's path, an empty one for https, the folder's path, an
    // empty one for a file on another host, and /tmp/é.txt, since localhost counts as local and
    // %C3%A9 is decoded. The empty entries keep every path at the index of its url.
    QMimeData *data = urls({QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.invalid/x.zip")),
                            QUrl::fromLocalFile(subfolder), QUrl(QStringLiteral("file://otherhost/share/y.txt")),
                            QUrl(QStringLiteral("file://localhost/tmp/%C3%A9.txt"))});

    EXPECT_TRUE(enter(data));
    EXPECT_EQ(lastAction, Qt::CopyAction) << "taken as a copy, so the source never deletes what it dragged";
    EXPECT_EQ(entered.count(), 1);
    EXPECT_TRUE(move(data));
    EXPECT_EQ(lastAction, Qt::CopyAction);
    EXPECT_TRUE(drop(data, QPointF(120.5, 80)));
    EXPECT_EQ(lastAction, Qt::CopyAction);

    ASSERT_EQ(dropped.count(), 1);
    const QStringList expected = {file, QString(), subfolder, QString(), QStringLiteral("/tmp/é.txt")};
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), expected);
    EXPECT_EQ(dropped.at(0).at(1).toPointF(), QPointF(120.5, 80));
    EXPECT_EQ(left.count(), 0) << "a drop is no leave";
    // The test never creates the file, so the path was passed on without the file having to exist.
    EXPECT_FALSE(QFileInfo::exists(file)) << "nothing was created or opened";
}

TEST_F(DropPluginTest, EnterAndLeaveComeInPairsAndADragWithoutUrlsIsNotTaken)
{
    QMimeData *files = urls({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    EXPECT_TRUE(enter(files));
    EXPECT_TRUE(enter(files)); // a platform that repeats the enter
    leave();
    // The first leave ended the drag, so this one has no enter to match and gives no signal.
    leave();
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);

    QMimeData text;
    text.setText(QStringLiteral("just text"));
    EXPECT_FALSE(enter(&text));
    EXPECT_FALSE(drop(&text, QPointF(1, 1)));
    // The text drag was refused and never announced by entered, so its leave must stay silent too.
    leave();
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(dropped.count(), 0);
}

TEST(DropPlugin, WhileNothingTakesDropsADragIsRefused)
{
    // Does not use the fixture, because its spy on `dropped` would count as a listener from the
    // start.
    QQuickWindow window;
    window.resize(200, 200);
    window.show();
    DropReceiver receiver(window);
    QSignalSpy entered{&receiver, &DropReceiver::entered};
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    auto enter = [&] {
        QDragEnterEvent event(QPoint(20, 30), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(enter()) << "no screen listens for drops";
    EXPECT_EQ(entered.count(), 0);
    {
        // Connecting the spy is the only thing that changes, and the same enter is now accepted.
        // The receiver must therefore look for listeners when a drag comes in, not once when it is
        // made.
        QSignalSpy dropped{&receiver, &DropReceiver::dropped}; // a screen that takes drops is shown
        EXPECT_TRUE(enter());
        EXPECT_EQ(entered.count(), 1);
    }
}

TEST_F(DropPluginTest, ASourceThatOnlyOffersAMoveIsRefused)
{
    QMimeData *files = urls({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    // The receiver takes drags only as a copy, so a source that offers just a move has no action
    // it can use.
    EXPECT_FALSE(enter(files, Qt::MoveAction));
    // Sent although the enter was refused: the drop has to check the offered actions itself.
    EXPECT_FALSE(drop(files, QPointF(1, 1), Qt::MoveAction));
    EXPECT_EQ(entered.count(), 0);
    EXPECT_EQ(dropped.count(), 0);
}
