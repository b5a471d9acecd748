#include "core/services/transfer/files/name_reservations.h"
#include "platform/errors/state_error.h"

#include "tests/support/task_failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tembrel {
namespace {

class NameReservationsTest : public ::testing::Test
{
protected:
    QString at(const QString &relative) const { return QDir::cleanPath(dir.path() + QLatin1Char('/') + relative); }

    void put(const QString &relative, const QByteArray &content = "x") const
    {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString reserve(const QString &relative, EntryKind kind = EntryKind::File, bool reuseEmptyDir = false)
    {
        return test::runTask(reservations.reserveUniquePath(at(relative), owner, kind, reuseEmptyDir));
    }

    QTemporaryDir dir;
    NameReservations reservations;
    std::shared_ptr<ReservationSet> owner = std::make_shared<ReservationSet>();
};

TEST_F(NameReservationsTest, TakenFilesGiveNumberedNames)
{
    put(QStringLiteral("photo.jpg"));
    EXPECT_EQ(reserve(QStringLiteral("photo.jpg")), at(QStringLiteral("photo (1).jpg")));

    put(QStringLiteral("video.mp4.part"));
    EXPECT_EQ(reserve(QStringLiteral("video.mp4")), at(QStringLiteral("video (1).mp4")));

    put(QStringLiteral("archive.tar.gz"));
    EXPECT_EQ(reserve(QStringLiteral("archive.tar.gz")), at(QStringLiteral("archive.tar (1).gz")));

    put(QStringLiteral(".bashrc"));
    EXPECT_EQ(reserve(QStringLiteral(".bashrc")), at(QStringLiteral(".bashrc (1)")));

    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(at(QStringLiteral("link.txt"))).constData()), 0);
    EXPECT_EQ(reserve(QStringLiteral("link.txt")), at(QStringLiteral("link (1).txt")));

    QDir(dir.path()).mkdir(QStringLiteral("folder.bin"));
    EXPECT_EQ(reserve(QStringLiteral("folder.bin")), at(QStringLiteral("folder (1).bin")));

    EXPECT_EQ(reserve(QStringLiteral("sub/../free.txt")), at(QStringLiteral("free.txt")));
    EXPECT_EQ(owner->paths().size(), 7);
}

TEST_F(NameReservationsTest, FoldersAreReusedOnlyWhenTheyHoldNothingButFolders)
{
    put(QStringLiteral("Album/a.jpg"));
    EXPECT_EQ(reserve(QStringLiteral("Album"), EntryKind::Folder, true), at(QStringLiteral("Album (1)")));

    QDir().mkpath(at(QStringLiteral("Empty/one/two")));
    QDir().mkpath(at(QStringLiteral("Empty/three")));
    EXPECT_EQ(reserve(QStringLiteral("Empty"), EntryKind::Folder, true), at(QStringLiteral("Empty")));

    QDir().mkpath(at(QStringLiteral("Plain")));
    EXPECT_EQ(reserve(QStringLiteral("Plain"), EntryKind::Folder), at(QStringLiteral("Plain (1)")));

    QDir().mkpath(at(QStringLiteral("Linked/deep")));
    ASSERT_EQ(::symlink("/tmp", QFile::encodeName(at(QStringLiteral("Linked/deep/l"))).constData()), 0);
    EXPECT_EQ(reserve(QStringLiteral("Linked"), EntryKind::Folder, true), at(QStringLiteral("Linked (1)")));

    put(QStringLiteral("Dotted.v2/x"));
    EXPECT_EQ(reserve(QStringLiteral("Dotted.v2"), EntryKind::Folder, true), at(QStringLiteral("Dotted.v2 (1)")));
}

TEST_F(NameReservationsTest, ReservedNamesAreTakenUntilReleased)
{
    const QString first = reserve(QStringLiteral("doc.txt"));
    EXPECT_EQ(first, at(QStringLiteral("doc.txt")));
    auto other = std::make_shared<ReservationSet>();
    const QString second =
        test::runTask(reservations.reserveUniquePath(at(QStringLiteral("doc.txt")), other, EntryKind::File));
    EXPECT_EQ(second, at(QStringLiteral("doc (1).txt")));
    EXPECT_EQ(reserve(QStringLiteral("Doc.txt")), at(QStringLiteral("Doc.txt"))); // case counts

    reservations.release(owner);
    EXPECT_TRUE(owner->paths().isEmpty());
    EXPECT_FALSE(reservations.isReserved(first));
    EXPECT_TRUE(reservations.isReserved(second));
    EXPECT_EQ(reserve(QStringLiteral("doc.txt")), first);
    reservations.release(nullptr);
}

TEST_F(NameReservationsTest, RacingReservationsNeverShareAName)
{
    auto a = std::make_shared<ReservationSet>();
    auto b = std::make_shared<ReservationSet>();
    const QString path = at(QStringLiteral("same.jpg"));
    auto race = [&]() -> QCoro::Task<QStringList> {
        // Both start before either has looked at the disk.
        QCoro::Task<QString> first = reservations.reserveUniquePath(path, a, EntryKind::File);
        QCoro::Task<QString> second = reservations.reserveUniquePath(path, b, EntryKind::File);
        const QString one = co_await std::move(first);
        const QString two = co_await std::move(second);
        co_return QStringList{one, two};
    };
    const QStringList names = test::runTask(race());
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), (QSet<QString>{path, at(QStringLiteral("same (1).jpg"))}));
    EXPECT_EQ(a->paths().size() + b->paths().size(), 2);
}

TEST_F(NameReservationsTest, ASurveyAnswersForThePathsItExamined)
{
    put(QStringLiteral("taken.txt"));
    put(QStringLiteral("busy.bin.part"));
    const auto survey = test::runTask(surveyPaths(
        {at(QStringLiteral("taken.txt")), at(QStringLiteral("busy.bin")), at(QStringLiteral("sub/../free.txt"))}));
    EXPECT_EQ(survey->occupied, (QHash<QString, bool>{{at(QStringLiteral("taken.txt")), true},
                                                      {at(QStringLiteral("busy.bin")), true},
                                                      {at(QStringLiteral("free.txt")), false}}));

    // A file that appeared after the survey is not seen for a surveyed path; the exclusive create catches it later.
    put(QStringLiteral("free.txt"));
    const auto withSurvey = [&](const QString &relative) {
        return test::runTask(reservations.reserveUniquePath(at(relative), owner, EntryKind::File, false, survey));
    };
    EXPECT_EQ(withSurvey(QStringLiteral("free.txt")), at(QStringLiteral("free.txt")));
    EXPECT_EQ(withSurvey(QStringLiteral("taken.txt")), at(QStringLiteral("taken (1).txt")));
    // Reserved names still count, and candidates the survey did not examine go to the disk.
    put(QStringLiteral("taken (2).txt"));
    EXPECT_EQ(withSurvey(QStringLiteral("taken.txt")), at(QStringLiteral("taken (3).txt")));
    EXPECT_EQ(withSurvey(QStringLiteral("busy.bin")), at(QStringLiteral("busy (1).bin")));
}

TEST_F(NameReservationsTest, ASurveySpreadOverWorkersFindsEveryPath)
{
    QStringList paths;
    for (int i = 0; i < 2000; ++i)
        paths.append(at(QStringLiteral("f%1.bin").arg(i)));
    put(QStringLiteral("f0.bin"));
    put(QStringLiteral("f1999.bin"));
    const auto survey = test::runTask(surveyPaths(paths));
    ASSERT_EQ(survey->occupied.size(), paths.size());
    EXPECT_EQ(survey->occupiedAt(paths.front()), true);
    EXPECT_EQ(survey->occupiedAt(paths.at(1000)), false);
    EXPECT_EQ(survey->occupiedAt(paths.back()), true);
}

TEST_F(NameReservationsTest, SurveyedNamesAreReservedAtOnceUntilTheDiskMustBeAsked)
{
    put(QStringLiteral("taken.txt"));
    const auto survey = test::runTask(surveyPaths(
        {at(QStringLiteral("free.txt")), at(QStringLiteral("taken.txt")), at(QStringLiteral("taken (1).txt"))}));
    EXPECT_EQ(reservations.reserveSurveyed(at(QStringLiteral("free.txt")), *owner, EntryKind::File, *survey),
              at(QStringLiteral("free.txt")));
    EXPECT_TRUE(reservations.isReserved(at(QStringLiteral("free.txt"))));
    EXPECT_EQ(reservations.reserveSurveyed(at(QStringLiteral("taken.txt")), *owner, EntryKind::File, *survey),
              at(QStringLiteral("taken (1).txt")));
    // Everything the survey knows is taken now: the next candidate needs the disk, and nothing is reserved.
    EXPECT_EQ(reservations.reserveSurveyed(at(QStringLiteral("free.txt")), *owner, EntryKind::File, *survey),
              std::nullopt);
    EXPECT_EQ(reservations.reserveSurveyed(at(QStringLiteral("unseen.txt")), *owner, EntryKind::File, *survey),
              std::nullopt);
    EXPECT_EQ(owner->paths().size(), 2);
    EXPECT_EQ(reserve(QStringLiteral("free.txt")), at(QStringLiteral("free (1).txt")));
}

TEST_F(NameReservationsTest, TenThousandCollisionsFail)
{
    // Every candidate reserved by name, so filling the table takes one disk test each.
    reserve(QStringLiteral("many.txt"));
    for (int i = 1; i < NameReservations::kMaxCandidates; ++i)
        reserve(QStringLiteral("many (%1).txt").arg(i));
    ASSERT_EQ(owner->paths().size(), NameReservations::kMaxCandidates);
    const auto error = test::runTaskExpecting<StateError>(
        reservations.reserveUniquePath(at(QStringLiteral("many.txt")), owner, EntryKind::File));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("too_many_name_collisions: ") + at(QStringLiteral("many.txt")));
    EXPECT_FALSE(reservations.isReserved(at(QStringLiteral("many (10000).txt"))));
}

TEST_F(NameReservationsTest, FinalMoveNeverReplacesAFileThatAppeared)
{
    const QString requested = at(QStringLiteral("song.mp3"));
    const QString reserved = reserve(QStringLiteral("song.mp3"));
    put(QStringLiteral("song.mp3.part"), "received");
    put(QStringLiteral("song.mp3"), "appeared meanwhile");
    put(QStringLiteral("song (1).mp3"), "this one too");

    const QString placed = test::runTask(reservations.moveToReservedPath(at(QStringLiteral("song.mp3.part")), requested,
                                                                         reserved, owner, EntryKind::File));
    EXPECT_EQ(placed, at(QStringLiteral("song (2).mp3")));
    EXPECT_TRUE(owner->contains(placed));
    QFile moved(placed), kept(requested);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "received");
    EXPECT_EQ(kept.readAll(), "appeared meanwhile");
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("song.mp3.part"))));

    // A folder moves the same way.
    QDir().mkpath(at(QStringLiteral("staging/Pics")));
    const QString folder = reserve(QStringLiteral("Pics"), EntryKind::Folder);
    QDir().mkpath(folder);
    put(QStringLiteral("Pics/x"));
    EXPECT_EQ(test::runTask(reservations.moveToReservedPath(at(QStringLiteral("staging/Pics")), folder, folder, owner,
                                                            EntryKind::Folder)),
              at(QStringLiteral("Pics (1)")));
}

} // namespace
} // namespace tembrel
