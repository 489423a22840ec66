/*
 * Opens one folder and keeps its descriptor, through which the messages in it are listed, stamped
 * and read. open() must succeed first; until then the other calls on the folder report failure.
 * list() yields entries whose raw names are later opened relative to that descriptor, so renaming
 * a parent folder does not redirect them. read() loads a message whole, while openRegular() hands
 * out a descriptor for reading in pieces; both can report a FileIdentity, by which bytes read
 * separately are matched to the same state of the file.
 */
#include "store/EmlSourceFolder.h"

#include "store/FdHandle.h"
#include "store/FileNameCodec.h"
#include "store/FileSystemOrder.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// closedir() also closes the descriptor the stream was made from, so no other owner may close it.
struct DirClose {
    void operator()(DIR *dir) const noexcept { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirClose>;

QString errnoText(int error)
{
    return FdHandle::errorText(error);
}

} // namespace

EmlSourceFolder::~EmlSourceFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool EmlSourceFolder::isMessageName(const QByteArray &rawName)
{
    // Case does not matter: "A.EML" passes, and so does a bare ".eml".
    return rawName.size() >= 4 && rawName.right(4).toLower() == ".eml";
}

bool EmlSourceFolder::open(const QString &rootPath, const QStringList &below, QString *error)
{
    // The old folder is closed before anything can fail, so a failed open leaves the object
    // closed, not on the previous folder.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    FdHandle current = FdHandle::openAt(AT_FDCWD, FileNameCodec::encode(rootPath).constData(),
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current.get() < 0) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    // Each name is opened relative to its parent's descriptor and may not be a link; only the root
    // path may lead through links.
    for (const QString &name : below) {
        FdHandle next = FdHandle::openAt(current.get(), FileNameCodec::encode(name).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!next.isValid()) {
            // Saved now because fstatat() below may overwrite errno.
            const int code = errno;
            if (error) {
                // O_NOFOLLOW with O_DIRECTORY reports a link as ELOOP or ENOTDIR.
                struct stat st;
                const bool isLink =
                    ::fstatat(current.get(), FileNameCodec::encode(name).constData(), &st,
                              AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode);
                *error = isLink
                             ? QStringLiteral("\"%1\" is a symbolic link, not followed").arg(name)
                             : QStringLiteral("\"%1\": %2").arg(name, errnoText(code));
            }
            return false;
        }
        current = std::move(next);
    }
    m_fd = current.release();
    return true;
}

bool EmlSourceFolder::list(QList<Entry> *entries, QString *error) const
{
    entries->clear();
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("the folder is not open");
        return false;
    }
    // A fresh descriptor for the listing, so that listing twice starts from the top.
    FdHandle fd = FdHandle::openAt(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DirHandle dir(fd.get() >= 0 ? ::fdopendir(fd.get()) : nullptr);
    if (!dir) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    fd.release(); // owned by the DIR now

    // readdir() returns null both at the end and on an error; only errno tells them apart, so it
    // is cleared beforehand and again after the work on an entry.
    errno = 0;
    while (const dirent *e = ::readdir(dir.get())) {
        const QByteArray raw(e->d_name);
        // Some file systems report DT_UNKNOWN, so a directory can still get into the list; read()
        // then answers NotAFile.
        if (e->d_type == DT_DIR || !isMessageName(raw))
            continue;
        entries->append(Entry{raw, FileNameCodec::decode(raw)});
        errno = 0;
    }
    if (errno != 0) {
        if (error)
            *error = errnoText(errno);
        entries->clear();
        return false;
    }
    // readdir() promises no order, so sorting makes it repeatable.
    std::sort(entries->begin(), entries->end(), [](const Entry &a, const Entry &b) {
        return FileSystemOrder::lessThan(a.name, a.rawName, b.name, b.rawName);
    });
    return true;
}

QString EmlSourceFolder::sizeRefusal(qint64 size)
{
    // A file of exactly the limit is accepted.
    if (size <= kMaxMessageBytes)
        return {};
    return QStringLiteral("it is %1 MB, larger than the %2 MB a message may be")
        .arg(size / (1024 * 1024))
        .arg(kMaxMessageBytes / (1024 * 1024));
}

bool EmlSourceFolder::stamp(const Entry &entry, qint64 *size, qint64 *mtimeMs) const
{
    // A link is not followed and so fails the regular-file test. Both outputs stay untouched on
    // failure. The time is cut to milliseconds: 12 s and 345678901 ns give 12345.
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, entry.rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    *size = st.st_size;
    *mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

EmlSourceFolder::ReadResult EmlSourceFolder::read(const Entry &entry, QByteArray *bytes,
                                                  QString *error, qint64 *mtimeMs,
                                                  FileIdentity *identity,
                                                  const std::function<bool(qint64)> &admit) const
{
    // Cleared first, so that no early return leaves the identity of an earlier file.
    if (identity)
        *identity = {};
    bytes->clear();
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("the folder is not open");
        return ReadResult::Failed;
    }
    // Non-blocking, so that a named pipe called "x.eml" cannot hold the run.
    FdHandle fd = FdHandle::openAt(m_fd, entry.rawName.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd.get() < 0) {
        const int code = errno;
        if (error)
            *error = code == ELOOP ? QStringLiteral("it is a symbolic link, not followed")
                                   : errnoText(code);
        return ReadResult::Failed;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        if (error)
            *error = errnoText(errno);
        return ReadResult::Failed;
    }
    // Not a failure: the error text is left unset here.
    if (S_ISDIR(st.st_mode))
        return ReadResult::NotAFile;
    if (mtimeMs)
        *mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return ReadResult::Failed;
    }

    if (const QString refusal = sizeRefusal(st.st_size); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return ReadResult::Failed;
    }
    // Asked once the size is known and within the limit, but before memory is taken for it.
    if (admit && !admit(st.st_size)) {
        if (error)
            *error = QStringLiteral("the reading was stopped");
        return ReadResult::Failed;
    }

    // Read to the end rather than trusting the size: the file may change meanwhile,
    // though never beyond the limit.
    qsizetype capacity = qsizetype(st.st_size) + 1;
    // The spare byte lets an unchanged file end without growing the buffer: 100 bytes get room for
    // 101, the first read typically returns 100, and the next returns 0.
    try {
        bytes->resize(capacity);
    } catch (const std::bad_alloc &) {
        if (error)
            *error = QStringLiteral("not enough memory to read its %1 bytes").arg(st.st_size);
        return ReadResult::Failed;
    }
    qsizetype used = 0;
    for (;;) {
        // A full buffer means the file outgrew its reported size. Capacity doubles, 101 to 202,
        // but stops one byte past the limit; filling that byte proves the file too large.
        if (used == capacity) {
            if (const QString refusal = sizeRefusal(capacity); !refusal.isEmpty()) {
                bytes->clear();
                if (error)
                    *error = refusal;
                return ReadResult::Failed;
            }
            capacity = std::min<qsizetype>(capacity * 2, kMaxMessageBytes + 1);
            try {
                bytes->resize(capacity);
            } catch (const std::bad_alloc &) {
                bytes->clear();
                if (error)
                    *error = QStringLiteral("not enough memory to read it");
                return ReadResult::Failed;
            }
        }
        const ssize_t n = ::read(fd.get(), bytes->data() + used, std::size_t(capacity - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept before clear(), which could change errno.
            const int code = errno;
            bytes->clear();
            if (error)
                *error = errnoText(code);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        used += n;
    }
    bytes->resize(used);
    struct stat after;
    // The identity is given only if the file looked the same before and after reading. Otherwise
    // the read still succeeds, but ContentHashAhead::digest() will not match these bytes to its
    // own hash.
    if (identity && ::fstat(fd.get(), &after) == 0 &&
        FileIdentity::of(st).sameAs(FileIdentity::of(after)))
        *identity = FileIdentity::of(st);
    return ReadResult::Read;
}

// Gives an invalid handle, without a reason, for whatever is not a readable regular file. Size is
// not checked here; the caller compares identity.size itself.
FdHandle EmlSourceFolder::openRegular(const Entry &entry, FileIdentity *identity) const
{
    *identity = {};
    if (m_fd < 0)
        return FdHandle();
    FdHandle fd = FdHandle::openAt(m_fd, entry.rawName.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return FdHandle();
    *identity = FileIdentity::of(st);
    return fd;
}
