#include "notes/NsfWriterLock_p.h"

#include <QFile>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileKey = std::pair<dev_t, ino_t>;

/// The files this process holds. A second holder in the process is refused from here,
/// without opening the file again: closing that second descriptor would drop the record
/// locks SQLite holds on the file for the first.
std::mutex g_heldMutex;
std::set<FileKey> g_held;

struct flock oneByte(short type, off_t byte)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

/// The kind of lock another holder has on `byte`: F_UNLCK, F_RDLCK or F_WRLCK. A probe
/// that fails counts as a writer's lock, so that a doubt never lets two writers in.
short lockOn(int fd, off_t byte)
{
    struct flock probe = oneByte(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return F_WRLCK;
    return probe.l_type;
}

LNSTATUS openStatus(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return LNERR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return LNERR_READ_ONLY;
    case ELOOP:  // a symbolic link: the file itself must be named
    case EISDIR: // a folder
    case ENXIO:  // a socket, or a device with nothing behind it
        return LNERR_NOT_A_DATABASE;
    default:
        return LNERR_IO;
    }
}

/// Takes one of the writers' bytes: LNNOERROR, LNERR_IN_USE or LNERR_IO.
LNSTATUS lockAByte(int fd)
{
    for (int k = 0; k < NsfWriterLock::kBytes; ++k) {
        const off_t byte = NsfWriterLock::kFirstByte + k;
        struct flock lock = oneByte(F_WRLCK, byte);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            if (errno != EAGAIN && errno != EACCES)
                return LNERR_IO; // the file system keeps no locks: neither could SQLite
            if (lockOn(fd, byte) == F_RDLCK)
                continue; // not a writer of ours: the next byte
            return LNERR_IN_USE;
        }
        // Another writer that met read locks too may hold another byte.
        for (int j = 0; j < NsfWriterLock::kBytes; ++j) {
            if (j != k && lockOn(fd, NsfWriterLock::kFirstByte + j) == F_WRLCK)
                return LNERR_IN_USE;
        }
        return LNNOERROR;
    }
    // Every byte is read-locked: someone who may read the file holds them all.
    return LNERR_IN_USE;
}

} // namespace

NsfWriterLock::~NsfWriterLock()
{
    release();
}

void NsfWriterLock::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // drops the lock
    m_fd = -1;
    const std::lock_guard guard(g_heldMutex);
    g_held.erase({m_device, m_inode});
}

LNSTATUS NsfWriterLock::acquire(const QString &path)
{
    if (m_fd >= 0)
        return LNNOERROR;
    const QByteArray name = QFile::encodeName(path);
    // The file's identity, not its name: two paths of one file (a hard link, a relative
    // name) meet at the same lock.
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0) {
        const std::lock_guard guard(g_heldMutex);
        if (g_held.count({st.st_dev, st.st_ino}) != 0)
            return LNERR_IN_USE;
    }
    // Open for writing: only who may write the file may hold it. Never through a link,
    // and without waiting for a FIFO's other end.
    const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return openStatus(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return LNERR_NOT_A_DATABASE;
    }
    const std::lock_guard guard(g_heldMutex);
    LNSTATUS status = g_held.count({st.st_dev, st.st_ino}) != 0 ? LNERR_IN_USE : LNNOERROR;
    if (status == LNNOERROR)
        status = lockAByte(fd);
    if (status != LNNOERROR) {
        ::close(fd);
        return status;
    }
    g_held.insert({st.st_dev, st.st_ino});
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return LNNOERROR;
}
