#include "core/services/transfer/files/tree_removal.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tembrel {
namespace {

// Deeper trees are not ours to walk, and each level holds a descriptor.
constexpr int kMaxDepth = 128;

// The names inside the open folder `folderFd` except "." and ".."; none when it cannot be read. `folderFd` stays
// open: the listing runs on a duplicate, which closedir closes.
std::optional<std::vector<std::string>> namesIn(int folderFd)
{
    const int listingFd = ::dup(folderFd);
    if (listingFd < 0)
        return std::nullopt;
    DIR *folder = ::fdopendir(listingFd);
    if (!folder) {
        ::close(listingFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(folder);
    return names;
}

// Removes `name` inside the open folder `parentFd` with everything below it; adds the bytes of the regular files
// removed to `freed` only when the whole entry went.
bool removeEntry(int parentFd, const std::string &name, const std::optional<FileOwner> &owner, int depth, qint64 &freed)
{
    struct stat status
    {
    };
    if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || (owner && status.st_uid != *owner))
        return false;
    if (!S_ISDIR(status.st_mode)) {
        if (::unlinkat(parentFd, name.c_str(), 0) != 0)
            return false;
        if (S_ISREG(status.st_mode))
            freed += status.st_size;
        return true;
    }
    if (depth >= kMaxDepth)
        return false;
    const int folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    struct stat opened
    {
    };
    // The folder examined must be the folder opened, not one swapped in between.
    const bool same =
        ::fstat(folderFd, &opened) == 0 && opened.st_dev == status.st_dev && opened.st_ino == status.st_ino;
    const auto names = same ? namesIn(folderFd) : std::nullopt;
    bool whole = names.has_value();
    qint64 inside = 0;
    for (const std::string &child : names.value_or(std::vector<std::string>{}))
        whole = removeEntry(folderFd, child, owner, depth + 1, inside) && whole;
    ::close(folderFd);
    if (!whole || ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0)
        return false;
    freed += inside;
    return true;
}

} // namespace

std::optional<qint64> removeTree(const QString &path, std::optional<FileOwner> owner)
{
    const QFileInfo info(path);
    const int parentFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return std::nullopt;
    qint64 freed = 0;
    const bool whole = removeEntry(parentFd, QFile::encodeName(info.fileName()).toStdString(), owner, 0, freed);
    ::close(parentFd);
    return whole ? std::optional(freed) : std::nullopt;
}

} // namespace tembrel
