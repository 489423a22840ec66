#include "notes/NsfFiles_p.h"

#include "notes/NsfSchema_p.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nsffiles {

bool isReadOnly(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false; // absence is another status, reported by the caller
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(native.constData(), W_OK) != 0;
}

LNSTATUS renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return LNNOERROR;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: a hard link fails just as well when the
        // target exists, and the source name is dropped after.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return LNNOERROR;
        }
    }
    switch (errno) {
    case EEXIST:
        return LNERR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
        return LNERR_READ_ONLY;
    case ENOSPC:
        return LNERR_DISK_FULL;
    default:
        return LNERR_IO;
    }
}

namespace {
/// A journal that holds anything: only a writer mid-transaction, or one that died
/// there, leaves one (a finished transaction deletes it).
bool hasJournal(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path + QStringLiteral("-journal")).constData(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_size > 0;
}
} // namespace

LNSTATUS recoverHotJournal(const QString &path, bool *recovered)
{
    *recovered = false;
    if (!hasJournal(path))
        return LNNOERROR;
    // Ours by its first bytes before anything is written: the roll-back restores pages
    // of this file only, and a file that is not ours is never touched.
    nsfschema::FileHeader header;
    if (const LNSTATUS status = nsfschema::checkFileHeader(path, &header))
        return status;
    if (isReadOnly(path) || isReadOnly(QFileInfo(path).absolutePath()))
        return LNERR_READ_ONLY;
    int rc = SQLITE_OK;
    nsfsql::DbHandle writer = nsfsql::open(path, nsfsql::OpenMode::ReadWrite, &rc);
    if (!writer)
        return nsfsql::statusFromSqlite(rc);
    // The first read of a connection that may write rolls a hot journal back. A writer
    // that is alive holds its lock: then the read waits for nothing and rolls nothing
    // back, and the journal stays its own.
    (void)nsfsql::queryInt(writer.get(), "SELECT count(*) FROM sqlite_master", 0, &rc);
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    writer.reset();
    *recovered = !hasJournal(path);
    return LNNOERROR;
}

LNSTATUS openForReading(const QString &path, nsfsql::DbHandle *db, bool *recovered)
{
    bool rolledBack = false;
    if (const LNSTATUS status = recoverHotJournal(path, &rolledBack))
        return status;
    if (recovered)
        *recovered = rolledBack;
    // Read after any roll-back, which may have restored the first page.
    nsfschema::FileHeader header;
    if (const LNSTATUS status = nsfschema::checkFileHeader(path, &header))
        return status;
    // Without its log a write-ahead-log file is whole and nobody is writing it (a writer
    // keeps the log open); reading it as immutable keeps SQLite from creating the
    // shared-memory and log files a reader would otherwise leave beside it.
    const bool immutable = header.walMode && !QFileInfo::exists(path + QStringLiteral("-wal"));
    int rc = SQLITE_OK;
    nsfsql::DbHandle connection = nsfsql::open(
        path, immutable ? nsfsql::OpenMode::ReadOnlyImmutable : nsfsql::OpenMode::ReadOnly, &rc);
    if (!connection)
        return nsfsql::statusFromSqlite(rc);
    if (const LNSTATUS status = nsfschema::checkConnection(connection.get()))
        return status;
    *db = std::move(connection);
    return LNNOERROR;
}

} // namespace nsffiles
