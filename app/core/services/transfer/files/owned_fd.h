#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tembrel {

// A file descriptor with exactly one owner, closed when the owner goes (on whichever thread that is). Moving hands
// it over without a system call, which a plain QFile or a duplicated descriptor would cost.
class OwnedFd
{
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) noexcept : m_fd(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd &&other) noexcept : m_fd(other.release()) {}
    OwnedFd &operator=(OwnedFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;

    int get() const noexcept { return m_fd; }
    bool isOpen() const noexcept { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(m_fd, -1); }

    // Closes it now and returns 0, or the error number when closing failed (a late write error of some file
    // systems only shows here). Nothing happens to a descriptor already given up.
    int close() noexcept
    {
        if (m_fd < 0)
            return 0;
        return ::close(release()) == 0 ? 0 : errno;
    }

private:
    void reset() noexcept
    {
        if (m_fd >= 0)
            ::close(release());
    }

    int m_fd = -1;
};

} // namespace tembrel
