/*
 * Holds a name by binding a Unix socket to it and keeping the descriptor open. The socket never
 * listens or connects: the bind alone makes the kernel refuse the name to a second one. m_fd is
 * the whole state, with -1 for not held, and closing it gives the name up.
 */
#include "app/SingleInstanceLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

SingleInstanceLock::Result SingleInstanceLock::acquire(const QString &name)
{
    // Without this, taking the same name twice would collide with our own descriptor. It also
    // means that a failed call leaves nothing held.
    release();
    const QByteArray bytes = name.toUtf8();
    sockaddr_un address{};
    // One byte goes to the leading NUL that marks the abstract namespace.
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) > sizeof(address.sun_path) - 1) {
        m_error = QStringLiteral("lock name is empty or too long");
        return Result::Unavailable;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Unavailable;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The exact length: trailing NULs would be part of an abstract name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                               static_cast<std::size_t>(bytes.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return error == EADDRINUSE ? Result::AlreadyHeld : Result::Unavailable;
    }
    m_fd = fd;
    m_error.clear();
    return Result::Acquired;
}

void SingleInstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
