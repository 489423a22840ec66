#include "notes/NsfWriterLock.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

NsfWriterLock::~NsfWriterLock()
{
    release();
}

void NsfWriterLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

LNSTATUS NsfWriterLock::acquire(const QString &path)
{
    if (m_fd >= 0)
        return LNNOERROR;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? LNERR_FILE_NOT_FOUND : LNERR_IO;

    // The file's identity, not its name: two paths of one file (a link, a relative
    // name) meet at the same lock.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char name[sizeof address.sun_path - 1];
    const int length = std::snprintf(name, sizeof name, "eml2nsf-writer-%llx-%llx",
                                     static_cast<unsigned long long>(st.st_dev),
                                     static_cast<unsigned long long>(st.st_ino));
    // sun_path[0] stays 0: an abstract name, which no file stands for.
    std::memcpy(address.sun_path + 1, name, std::size_t(length));
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(length));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return LNERR_IO;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), size) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EADDRINUSE ? LNERR_IN_USE : LNERR_IO;
    }
    m_fd = fd;
    return LNNOERROR;
}
