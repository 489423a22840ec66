/*
 * Creates, empties and removes a private working folder, and writes new files under unique names.
 * Creating and cleaning derive the same path and both pass through openOwnFolder, which refuses
 * links and other users' folders. Deletion then works from the open descriptor rather than the
 * path, so renaming the folder meanwhile cannot turn it elsewhere. Failures reach the caller
 * through an optional error text, but entries that cannot be deleted are skipped without a report.
 */
#include "store/TempWorkFolder.h"

#include "store/FdHandle.h"
#include "store/FileNameCodec.h"

#include <QDateTime>
#include <QDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Levels below the working folder that a clean descends into; each holds an open folder.
constexpr int kMaxDeleteDepth = 128;

struct DirClose {
    void operator()(DIR *dir) const noexcept { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirClose>;

QByteArray workFolderPath(const QString &tempFolder)
{
    QString base = tempFolder.isEmpty() ? QDir::tempPath() : tempFolder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Nothing is added after the name: with a trailing separator, the later lstat and open would
    // follow a link.
    return FileNameCodec::encode(base + QLatin1String(kTempWorkFolderName));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

/// Opens the working folder without following a link, and only when it is a folder of
/// the current user.
FdHandle openOwnFolder(const QByteArray &path, QString *error)
{
    FdHandle fd = FdHandle::openAt(AT_FDCWD, path.constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.isValid()) {
        // Saved first, because lstat may overwrite errno. The link test precedes ENOTDIR since
        // opening a link with these flags can fail with that code too.
        const int code = errno;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            setError(error,
                     QStringLiteral("%1 is a symbolic link").arg(FileNameCodec::decode(path)));
        else if (code == ENOTDIR)
            setError(error, QStringLiteral("%1 is not a folder").arg(FileNameCodec::decode(path)));
        else
            setError(error, QStringLiteral("%1: %2").arg(FileNameCodec::decode(path),
                                                         FdHandle::errorText(code)));
        return FdHandle();
    }
    // Asks the descriptor, not the path, so the owner checked is that of the folder actually
    // opened.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        setError(error, FdHandle::errorText(errno));
        return FdHandle();
    }
    if (st.st_uid != ::geteuid()) {
        setError(error,
                 QStringLiteral("%1 belongs to another user").arg(FileNameCodec::decode(path)));
        return FdHandle();
    }
    return fd;
}

/// Deletes what the open folder `fd` holds. Entries are taken by name relative to the
/// folder's descriptor and never through a link.
void deleteContents(int fd, int depth)
{
    // The names are collected before anything is deleted, so the listing is not disturbed by its
    // own deletions. It also closes before the recursion, leaving one open descriptor per level.
    std::vector<QByteArray> names;
    {
        // A fresh open of "." has its own read position, and closedir can close it while the
        // caller's fd stays usable.
        FdHandle own = FdHandle::openAt(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DirHandle dir(own.isValid() ? ::fdopendir(own.get()) : nullptr);
        if (!dir)
            return;
        // From here the directory stream owns the descriptor. Releasing it only after fdopendir
        // succeeded avoids both a leak on failure and a double close.
        own.release();
        while (const dirent *e = ::readdir(dir.get())) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names.push_back(name);
        }
    }
    for (const QByteArray &name : names) {
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(fd, name.constData(), 0); // a link goes, its target stays
            continue;
        }
        // The working folder itself is depth 0. A folder found at depth 128 is left alone, and its
        // parents then stay too, because removing a folder that is not empty fails.
        if (depth >= kMaxDeleteDepth)
            continue;
        // A folder left read-only by an aborted run is still ours to empty.
        if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == ::geteuid())
            ::fchmodat(fd, name.constData(), (st.st_mode & 07777) | S_IRWXU, 0);
        FdHandle child =
            FdHandle::openAt(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child.isValid()) {
            deleteContents(child.get(), depth + 1);
            child.reset();
        }
        ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
    }
}

} // namespace

QString GetTempWorkFolder(const QString &tempFolder, QString *error)
{
    const QByteArray path = workFolderPath(tempFolder);
    // An existing entry of any kind passes here; openOwnFolder decides whether it is usable.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("%1 could not be created: %2")
                            .arg(FileNameCodec::decode(path), FdHandle::errorText(errno)));
        return {};
    }
    FdHandle fd = openOwnFolder(path, error);
    if (!fd.isValid())
        return {};
    struct stat st;
    // The umask can narrow the mode given to mkdir, and a folder from an earlier run may have any
    // mode. The mask 07777 also catches the set-id and sticky bits.
    if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 07777) != 0700)
        ::fchmod(fd.get(), 0700);
    return FileNameCodec::decode(path) + QLatin1Char('/');
}

bool CleanTempWorkFolder(const QString &tempFolder, QString *error)
{
    const QByteArray path = workFolderPath(tempFolder);
    struct stat st;
    // Only a missing entry counts as already clean. A dangling link still exists for lstat, so it
    // goes on to openOwnFolder and is refused there.
    if (::lstat(path.constData(), &st) != 0 && errno == ENOENT)
        return true;
    FdHandle fd = openOwnFolder(path, error);
    if (!fd.isValid())
        return false;
    deleteContents(fd.get(), 0);
    fd.reset();
    // rmdir never follows a link, so a swap after the check cannot redirect it.
    ::rmdir(path.constData());
    // True means the folder passed the checks and was gone through, not that every entry is gone.
    return true;
}

void DeleteFolderContents(const QString &folder)
{
    // A trailing separator would make the system follow a final link despite O_NOFOLLOW.
    QByteArray path = FileNameCodec::encode(folder);
    // Stops at one character, so that "/" does not become an empty path.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    FdHandle fd = FdHandle::openAt(AT_FDCWD, path.constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd.isValid())
        deleteContents(fd.get(), 0);
}

QString WriteUniqueWorkFile(const QString &workFolder, const QString &extension,
                            const QByteArray &content, QString *error)
{
    QString folder = workFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Numbers from a process-wide counter, started from the clock so that two programs
    // rarely try the same names; O_EXCL settles any clash.
    static std::atomic<quint32> next{quint32(QDateTime::currentMSecsSinceEpoch())};
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Only the low 16 bits are used, so names repeat after 65536 calls; a counter at 0x1A2B
        // with extension "txt" gives Tmp1A2B.txt. The atomic increment gives concurrent callers
        // different counter values.
        const QString number = QString::number(next.fetch_add(1) & 0xFFFF, 16).toUpper();
        const QString path = folder + QStringLiteral("Tmp") + number + QLatin1Char('.') + extension;
        const QByteArray encoded = FileNameCodec::encode(path);
        FdHandle fd(::open(encoded.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isValid()) {
            // Only a taken name leads to another attempt; any other failure, such as a missing
            // folder, would recur with every number.
            if (errno == EEXIST)
                continue;
            setError(error, QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        qsizetype written = 0;
        // write may accept only part of the data, so the loop continues from the count reached.
        // Empty content skips it and leaves an empty file.
        while (written < content.size()) {
            const ssize_t n =
                ::write(fd.get(), content.constData() + written, size_t(content.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The text is made before the close and unlink below, which could change errno. A
                // write that returns 0 sets no errno, so it is reported as a full disk.
                setError(error, QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC)));
                fd.reset();
                ::unlink(encoded.constData());
                return {};
            }
            written += n;
        }
        // Closed by hand because some file systems report a failed write only here. release()
        // gives up ownership first, so the handle does not close the same number again.
        if (::close(fd.release()) != 0) {
            setError(error, QString::fromLocal8Bit(std::strerror(errno)));
            ::unlink(encoded.constData());
            return {};
        }
        return path;
    }
    setError(error, QStringLiteral("no free file name in %1").arg(folder));
    return {};
}
