#pragma once

#include <QString>

namespace tembrel {

// The application's temporary files and folders that something still reads or writes: the archive or text
// file of a send that is running, the staged files of a send page that is open. The cache sweep leaves every
// entry held here alone. Thread-safe: the sweep asks from a worker.
//
//   TempPathLease lease(archivePath); // held while the send job runs
class TempPathLease
{
public:
    TempPathLease() = default;
    // Holds the path (made absolute and clean) until the lease ends; an empty path holds nothing.
    explicit TempPathLease(const QString &path);
    ~TempPathLease();
    TempPathLease(TempPathLease &&other) noexcept;
    TempPathLease &operator=(TempPathLease &&other) noexcept;
    TempPathLease(const TempPathLease &) = delete;
    TempPathLease &operator=(const TempPathLease &) = delete;

    const QString &path() const { return m_path; }

    // Whether a lease holds the path itself, or anything inside it when it is a folder.
    static bool holdsWithin(const QString &path);

private:
    void release();

    QString m_path;
};

} // namespace tembrel
