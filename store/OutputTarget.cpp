/*
 * Decides whether a path may be written to, and says why not. refusal() looks at the target once
 * with lstat, then tests its type, the run's other files, the sources and last its content; the
 * first objection ends the check. Places are compared in two ways: by resolved path, which also
 * works for a target that does not exist yet, and by device and inode, which finds one file under
 * two names.
 */
#include "store/OutputTarget.h"

#include "store/FdHandle.h"
#include "store/FileNameCodec.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outputtarget {
namespace {

const QLatin1String kMessageSuffix(".eml");

/// The first bytes of an SQLite database, and of its write-ahead log.
constexpr char kDatabaseMagic[] = "SQLite format 3"; // and its terminating zero
constexpr unsigned char kWalMagic[] = {0x37, 0x7f, 0x06, 0x82};
constexpr unsigned char kWalMagicSwapped[] = {0x37, 0x7f, 0x06, 0x83};

// Works on the text alone and follows no links: in /home/u, "out/../a.log" becomes
// "/home/u/a.log".
QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// A folder that realpath cannot resolve, such as a missing one, comes back unchanged.
QString realFolder(const QString &folder)
{
    char buffer[PATH_MAX];
    if (!::realpath(FileNameCodec::encode(folder).constData(), buffer))
        return folder;
    return FileNameCodec::decode(QByteArray(buffer));
}

// The added slash keeps "/mail2/a.eml" from counting as under "/mail". A folder is not under
// itself.
bool isUnder(const QString &path, const QString &folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

/// A regular file whose first bytes are those of a database or of a database's log.
/// Opened without following a link and without waiting: the caller saw a regular file,
/// and what is there now is looked at, not what a name leads to.
bool holdsDatabase(const QByteArray &path)
{
    const FdHandle fd = FdHandle::openAt(AT_FDCWD, path.constData(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char head[sizeof kDatabaseMagic] = {};
    // The database magic needs all 16 bytes, a log only 4. An empty file or a failed read (-1)
    // matches neither.
    const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
    if (got == ssize_t(sizeof head) && std::memcmp(head, kDatabaseMagic, sizeof head) == 0)
        return true;
    return got >= 4 &&
           (std::memcmp(head, kWalMagic, 4) == 0 || std::memcmp(head, kWalMagicSwapped, 4) == 0);
}

// `a` describes the target itself, while stat follows links in `other`, so a link to the target
// matches, as does a hard link.
bool sameFile(const struct stat &a, const QString &other)
{
    struct stat st {};
    return ::stat(FileNameCodec::encode(other).constData(), &st) == 0 && st.st_dev == a.st_dev &&
           st.st_ino == a.st_ino;
}

// Expects a mode from lstat, since stat would not report a link. Empty means the type suits the
// kind.
QString typeRefusal(mode_t mode, Kind kind)
{
    if (S_ISLNK(mode))
        return kind == Kind::RunFolder
                   ? QStringLiteral("is a symbolic link: name the folder itself")
                   : QStringLiteral("is a symbolic link: name the file itself");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket, not a file");
    if (S_ISDIR(mode) && kind == Kind::Database)
        return QStringLiteral("is a folder, not a database file");
    if (S_ISDIR(mode) && kind == Kind::File)
        return QStringLiteral("is a folder, not a file");
    if (!S_ISDIR(mode) && kind == Kind::RunFolder)
        return QStringLiteral("exists and is not a folder");
    return {};
}

} // namespace

// The last name is not resolved: if "/data" links to "/mnt/d", "/data/x.log" gives "/mnt/d/x.log"
// even when x.log is itself a link.
QString resolvedPath(const QString &path)
{
    const QString absolute = absoluteClean(path);
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
    return QDir::cleanPath(realFolder(folder) + QLatin1Char('/') + absolute.mid(slash + 1));
}

QString refusal(const QString &path, Kind kind, const Inputs &inputs)
{
    const QByteArray bytes = FileNameCodec::encode(path);
    struct stat st {};
    const bool exists = ::lstat(bytes.constData(), &st) == 0;
    // A missing target is acceptable, as it can be created; any other error leaves its type
    // unknown, so it is refused.
    if (!exists && errno != ENOENT)
        return QStringLiteral("cannot be reached (%1)").arg(FdHandle::errorText(errno));
    if (exists) {
        if (const QString why = typeRefusal(st.st_mode, kind); !why.isEmpty())
            return why;
    }

    const QString resolved = resolvedPath(path);
    for (const auto &[other, what] : inputs.files) {
        if (resolvedPath(other) == resolved || (exists && sameFile(st, other)))
            return QStringLiteral("is %1").arg(what);
    }
    const bool messageName =
        resolved.endsWith(kMessageSuffix, Qt::CaseInsensitive) && kind != Kind::RunFolder;
    for (const QString &source : inputs.sources) {
        struct stat sourceStat {};
        const QByteArray sourceBytes = FileNameCodec::encode(source);
        // For a source that is a single file only that file is protected, not its folder. A source
        // that stat cannot reach is treated as a folder below.
        if (::stat(sourceBytes.constData(), &sourceStat) == 0 && !S_ISDIR(sourceStat.st_mode)) {
            if (resolvedPath(source) == resolved || (exists && sameFile(st, source)))
                return QStringLiteral("is the message being converted");
            continue;
        }
        // The source is resolved whole, as its last name may be a link too. With source "/mail",
        // "/mail/new.EML" is refused and "/mail/run.log" is not.
        if (messageName && isUnder(resolved, realFolder(absoluteClean(source))))
            return QStringLiteral("lies in the source folder %1 and is named like a message "
                                  "(.eml): it would be read as one")
                .arg(source);
    }
    // Only for Kind::File: a Database target may well be an existing database.
    if (exists && kind == Kind::File && S_ISREG(st.st_mode) && holdsDatabase(bytes))
        return QStringLiteral("is a database, not a file to write over");
    return {};
}

} // namespace outputtarget
