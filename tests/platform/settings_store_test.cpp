/*
 * Tests the settings store against real files in a temporary folder. Reads answer from memory,
 * while each setter returns a task that ends when its write has reached the file or failed, so the
 * tests compare the live store with a second one opened on the same path. The fixture supplies the
 * path, raw file access and outcome, which turns a write's result into text. Damaged files, a
 * blocked folder and bursts of writes cover what happens when saving does not go smoothly.
 */
#include "platform/settings/settings_store.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <numeric>

using tembrel::test::runTask;

namespace tembrel {
namespace {

struct SettingsStoreTest : ::testing::Test
{
    // Declared before path, whose initial value is computed from it. Each test gets its own
    // fixture, so no settings carry over between tests.
    QTemporaryDir home;
    // The two folders inside the temporary one do not exist at first; a test that does not call
    // writeFile leaves it to the store to create them.
    QString path = home.filePath(QStringLiteral("Tembrel/Tembrel/settings.json"));

    void writeFile(const QByteArray &bytes)
    {
        // The folder must exist before the file can be opened for writing. The file is closed when
        // this function returns, so a store opened afterwards sees all the bytes.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString &name)
    {
        QFile file(name);
        // A file that cannot be opened reads as empty, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Awaits a write and gives its failure text, empty when it succeeded.
    static QString outcome(QCoro::Task<> write)
    {
        // The write is moved into a parameter so that it lives in the coroutine's frame while it
        // is awaited. Only SettingsFileError becomes text; another exception would pass through to
        // the test.
        return runTask([](QCoro::Task<> task) -> QCoro::Task<QString> {
            try {
                co_await std::move(task);
            } catch (const SettingsFileError &e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        }(std::move(write)));
    }
};

TEST_F(SettingsStoreTest, ValuesSurviveARestart)
{
    const QString text = QStringLiteral("Zoë’s laptop — 📁");
    // The empty entry in the middle must survive as an entry of its own rather than be dropped.
    const QStringList list{QStringLiteral("a"), QString(), QStringLiteral("ü")};
    {
        SettingsStore store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("tembrel.amoled")));
        // All five writes are started before the first is awaited, so they are pending together
        // and the read below cannot be relying on a finished save.
        auto flag = store.setBool(QStringLiteral("tembrel.amoled"), true);
        auto big = store.setInt(QStringLiteral("big"), std::numeric_limits<qint64>::min());
        auto name = store.setString(QStringLiteral("tembrel.alias"), text);
        auto names = store.setStringList(QStringLiteral("tembrel.trusted"), list);
        auto gone = store.setInt(QStringLiteral("gone"), 1);
        // Reads answer from memory at once.
        EXPECT_EQ(store.getString(QStringLiteral("tembrel.alias")), text);
        // Goes over pointers because a task can be moved but not copied, and an initializer list
        // would need copies.
        for (auto *task : {&flag, &big, &name, &names, &gone})
            EXPECT_EQ(outcome(std::move(*task)), QString());
        EXPECT_EQ(outcome(store.remove(QStringLiteral("gone"))), QString());
    }
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.getBool(QStringLiteral("tembrel.amoled")), true);
    EXPECT_EQ(reopened.getInt(QStringLiteral("big")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reopened.getString(QStringLiteral("tembrel.alias")), text);
    EXPECT_EQ(reopened.getStringList(QStringLiteral("tembrel.trusted")), list);
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    EXPECT_EQ(reopened.getInt(QStringLiteral("gone")), std::nullopt);
}

TEST_F(SettingsStoreTest, PendingWritesReachTheFileWhenTheStoreIsDestroyed)
{
    {
        SettingsStore store(path);
        // The task is never awaited and, being declared after the store, is destroyed before it.
        // The value has to reach the file by the time the store's destructor returns.
        auto write = store.setString(QStringLiteral("tembrel.themeMode"), QStringLiteral("dark"));
    }
    EXPECT_EQ(SettingsStore(path).getString(QStringLiteral("tembrel.themeMode")), QStringLiteral("dark"));
}

TEST_F(SettingsStoreTest, AWrongKindReadSaysSoAndAbsentIsNone)
{
    // The tooBig number is the largest unsigned 64-bit value, 2^64 - 1, which does not fit in
    // qint64, so it is kept as kind Other and not as an integer.
    writeFile(R"({"text":"dark","float":1.5,"negative":-5,"positive":7,"tooBig":18446744073709551615,
                  "mixed":["a",1],"empty":[],"null":null,"object":{}})");
    SettingsStore store(path);
    EXPECT_EQ(store.getInt(QStringLiteral("negative")), -5);
    EXPECT_EQ(store.getInt(QStringLiteral("positive")), 7);
    // An empty array counts as a list of texts, whereas a single number in "mixed" is enough to
    // make that array Other.
    EXPECT_EQ(store.getStringList(QStringLiteral("empty")), QStringList());
    EXPECT_EQ(store.getBool(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(store.kindOf(QStringLiteral("absent")), std::nullopt);

    struct Case
    {
        const char *key;
        SettingKind kind;
    };
    // A null member is present with kind Other, which differs from the missing key above, for
    // which kindOf gives nullopt.
    for (const Case c :
         {Case{"text", SettingKind::String}, Case{"float", SettingKind::Other}, Case{"tooBig", SettingKind::Other},
          Case{"mixed", SettingKind::Other}, Case{"null", SettingKind::Other}, Case{"object", SettingKind::Other}})
        EXPECT_EQ(store.kindOf(QString::fromUtf8(c.key)), c.kind) << c.key;

    try {
        store.getBool(QStringLiteral("text"));
        ADD_FAILURE() << "a text read as a boolean";
    } catch (const SettingKindError &e) {
        // The message names the key, the kind that is stored and the kind that was asked for.
        EXPECT_STREQ(e.what(), "settings key \"text\" holds a text, not a boolean");
    }
    EXPECT_THROW(store.getInt(QStringLiteral("float")), SettingKindError);
    EXPECT_THROW(store.getInt(QStringLiteral("tooBig")), SettingKindError);
    EXPECT_THROW(store.getString(QStringLiteral("negative")), SettingKindError);
    EXPECT_THROW(store.getStringList(QStringLiteral("mixed")), SettingKindError);
    EXPECT_THROW(store.getBool(QStringLiteral("null")), SettingKindError);
}

TEST_F(SettingsStoreTest, AnInterruptedWriteLeavesTheLastCompleteFile)
{
    {
        SettingsStore store(path);
        EXPECT_EQ(outcome(store.setString(QStringLiteral("tembrel.locale"), QStringLiteral("en"))), QString());
    }
    // What a write cut off before its commit leaves behind: a partial temporary file beside the real one.
    QFile leftover(path + QStringLiteral(".Xa3Kq9"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(R"({"tembrel.locale":"e)");
    leftover.close();

    // The partial text sits under a different name, so opening the store reads the complete file
    // and finds "en".
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("tembrel.locale")), QStringLiteral("en"));
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // The text stops in the middle of a string, so it cannot be parsed as JSON.
    writeFile(R"({"tembrel.locale":"e)");
    SettingsStore store(path);
    EXPECT_FALSE(store.contains(QStringLiteral("tembrel.locale")));
    // The original bytes are still there under the ".corrupt" name, so starting empty does not
    // lose them.
    EXPECT_EQ(readFile(path + QStringLiteral(".corrupt")), QByteArray(R"({"tembrel.locale":"e)"));
    // The store remains usable after the bad start, and this write puts a readable file at the
    // normal path again.
    EXPECT_EQ(outcome(store.setBool(QStringLiteral("tembrel.amoled"), true)), QString());
    EXPECT_EQ(SettingsStore(path).getBool(QStringLiteral("tembrel.amoled")), true);
}

TEST_F(SettingsStoreTest, AFailedWriteIsReportedAndTheValueGoesOutWithTheNextWrite)
{
    SettingsStore store(path);
    // A plain file where the folder should be makes every write fail.
    const QString folder = QFileInfo(path).absolutePath();
    // Creates only the parent, leaving the folder's own name free for the blocking file.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString failure = outcome(store.setString(QStringLiteral("tembrel.pin.hint"), QStringLiteral("kept")));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("cannot write the settings file ") + path)) << failure.toStdString();
    // The failed write is reported to its caller, but the new value stays in memory and is what
    // reads return.
    EXPECT_EQ(store.getString(QStringLiteral("tembrel.pin.hint")), QStringLiteral("kept"));

    ASSERT_TRUE(QFile::remove(folder));
    // Sets a different key, yet the reopened store finds both: this save also carries the value
    // that could not be written before.
    EXPECT_EQ(outcome(store.setBool(QStringLiteral("tembrel.amoled"), false)), QString());
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("tembrel.pin.hint")), QStringLiteral("kept"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("tembrel.amoled")), false);
}

TEST_F(SettingsStoreTest, WritesLandInTheOrderMade)
{
    SettingsStore store(path);
    // Shared because each waiting coroutine holds its own reference to the log.
    auto finished = std::make_shared<std::vector<int>>();
    std::vector<QCoro::Task<>> waits;
    // Writes made in one turn, and writes made while a file write is on the worker.
    auto writer = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 40; ++i) {
            auto write = store.setInt(QStringLiteral("tembrel.transfer.concurrent"), i);
            // Everything the coroutine needs is passed as a parameter and so lives in its frame.
            // The lambda itself is a temporary that is gone after this statement, so captures
            // would dangle once the coroutine resumes.
            waits.push_back([](QCoro::Task<> w, std::shared_ptr<std::vector<int>> log, int n) -> QCoro::Task<> {
                co_await std::move(w);
                log->push_back(n);
            }(std::move(write), finished, i));
            // Pauses after i = 0, 7, 14, 21, 28 and 35 until that write is done. The writes in
            // between are made without a pause, which gives bursts as well as writes that follow a
            // finished save.
            if (i % 7 == 0)
                co_await waits.back();
        }
        // Awaiting through a reference leaves the task in the vector, so those already awaited in
        // the loop can be awaited again here.
        for (auto &w : waits)
            co_await w;
    };
    runTask(writer());
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    // The log must read 0 to 39 without a gap or swap: each write finishes, and in the order in
    // which it was made.
    EXPECT_EQ(*finished, expected);
    // All the writes went to one key, so the last value made must be the one left in the file.
    EXPECT_EQ(SettingsStore(path).getInt(QStringLiteral("tembrel.transfer.concurrent")), 39);
}

} // namespace
} // namespace tembrel
