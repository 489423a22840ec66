/*
 * Writes a file under a part name beside the target and renames it into place. open() sets
 * m_stream and m_partPath together, the caller writes through stream(), and commit() closes the
 * stream, renames, and clears the path. The failure paths and the destructor end in discard(),
 * which acts on whichever of the two is still set and so can run again without effect.
 */
#include "store/ReplacingFile.h"

#include "store/FdHandle.h"
#include "store/FileNameCodec.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kNameAttempts = 100;
// As a new file of an ordinary program; the umask takes away what the user wants taken.
constexpr mode_t kNewFileMode = 0666;
} // namespace

ReplacingFile::ReplacingFile(QString target) : m_target(std::move(target)) {}

ReplacingFile::~ReplacingFile()
{
    discard();
}

QString ReplacingFile::failure(int error)
{
    return FdHandle::errorText(error);
}

QString ReplacingFile::open()
{
    if (m_target.isEmpty())
        return QStringLiteral("no file name");
    discard();
    // The folder keeps its slash: "a/b.nsf" gives "a/" and "b.nsf". Without a slash the folder is
    // empty and the part file goes to the working directory, like the target.
    const qsizetype slash = m_target.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : m_target.left(slash + 1);
    const QString name = m_target.mid(slash + 1);
    struct stat old {};
    const bool replacing = ::stat(FileNameCodec::encode(m_target).constData(), &old) == 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate =
            folder + QLatin1Char('.') + name +
            QStringLiteral(".%1.part")
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        FdHandle fd =
            FdHandle::openAt(AT_FDCWD, FileNameCodec::encode(candidate).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        if (!fd.isValid()) {
            // Only a taken name is worth another random one; other errors end the search.
            if (errno == EEXIST)
                continue;
            return failure(errno);
        }
        // fchmod() ignores the umask, which has already cut the mode given at creation.
        if (replacing)
            (void)::fchmod(fd.get(), old.st_mode & 07777); // the target's own rights stay
        m_stream = ::fdopen(fd.get(), "w");
        if (!m_stream) {
            // Kept first, since closing and unlinking can change errno.
            const int error = errno;
            fd.reset();
            (void)::unlink(FileNameCodec::encode(candidate).constData());
            return failure(error);
        }
        (void)fd.release(); // the stream owns it now
        m_partPath = candidate;
        return {};
    }
    return failure(EEXIST);
}

QString ReplacingFile::commit()
{
    if (!m_stream)
        return failure(EBADF);
    int error = 0;
    // ferror() also catches a write that failed earlier while this flush succeeds; errno may then
    // be 0, so EIO stands in.
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream))
        error = errno ? errno : EIO;
    else if (::fsync(::fileno(m_stream)) != 0)
        error = errno;
    // Runs even after an error, so that the stream is released; the first error is kept.
    if (std::fclose(m_stream) != 0 && error == 0)
        error = errno;
    m_stream = nullptr;
    if (error == 0 && ::rename(FileNameCodec::encode(m_partPath).constData(),
                               FileNameCodec::encode(m_target).constData()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return failure(error);
    }
    m_partPath.clear();
    return {};
}

void ReplacingFile::discard()
{
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    if (!m_partPath.isEmpty())
        (void)::unlink(FileNameCodec::encode(m_partPath).constData());
    m_partPath.clear();
}

QString writeReplacingFile(const QString &target, const QByteArray &bytes)
{
    ReplacingFile file(target);
    if (QString error = file.open(); !error.isEmpty())
        return error;
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()),
                                        file.stream()) != std::size_t(bytes.size())) {
        const int error = errno ? errno : EIO;
        file.discard();
        return FdHandle::errorText(error);
    }
    return file.commit();
}
