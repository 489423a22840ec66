#pragma once

#include <QString>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

/// @short A file descriptor, closed when it goes out of scope.
class FdHandle {
public:
    explicit FdHandle(int fd = -1) : m_fd(fd) {}
    ~FdHandle() { reset(); }
    FdHandle(const FdHandle &) = delete;
    FdHandle &operator=(const FdHandle &) = delete;
    FdHandle(FdHandle &&other) noexcept : m_fd(other.release()) {}
    FdHandle &operator=(FdHandle &&other) noexcept
    {
        reset(other.release());
        return *this;
    }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

    /// openat() that retries when a signal interrupts it.
    static FdHandle openAt(int dirFd, const char *name, int flags, mode_t mode = 0)
    {
        int fd;
        do {
            fd = ::openat(dirFd, name, flags, mode);
        } while (fd < 0 && errno == EINTR);
        return FdHandle(fd);
    }

    /// The text of an errno value; unlike strerror, safe on any thread.
    static QString errorText(int error)
    {
        return QString::fromStdString(std::error_code(error, std::generic_category()).message());
    }

private:
    int m_fd;
};
