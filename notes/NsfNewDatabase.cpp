#include "notes/NsfNewDatabase.h"

#include "notes/NsfFiles_p.h"
#include "notes/NsfFolderTable_p.h"
#include "notes/NsfSchema_p.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tables a design-only copy takes, then those of a full copy, in an order that keeps
// every reference pointing at a row already copied.
const char *const kDesignTables[] = {"meta", "design", "folders"};
const char *const kDocumentTables[] = {"notes", "items", "attachments", "folder_documents"};
constexpr int kPartNameAttempts = 100;
constexpr int kPartRandomDigits = 8;
// Owner only: the database holds mail. Its journal and log files take the same mode.
constexpr mode_t kDatabaseFileMode = 0600;

QString partPrefix(const QString &fileName)
{
    return QStringLiteral(".") + fileName + QLatin1Char('.');
}

/// Whether `name` is ".FILENAME.XXXXXXXX.part" with eight lower-case hex digits.
bool isPartName(const QString &name, const QString &fileName)
{
    const QString prefix = partPrefix(fileName);
    const QString suffix = QStringLiteral(".part");
    if (name.size() != prefix.size() + kPartRandomDigits + suffix.size() ||
        !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    for (const QChar c : name.mid(prefix.size(), kPartRandomDigits)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

LNSTATUS statusFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return LNERR_READ_ONLY;
    case ENOSPC:
    case EDQUOT:
        return LNERR_DISK_FULL;
    default:
        return LNERR_IO;
    }
}

// Creates an empty file of a fresh name beside `path`; O_EXCL keeps it from being
// anything that already existed there. `*lockFd` keeps it open and locked while it is
// built: a creation that dies drops the lock, which is how a later one knows the file
// is stale.
LNSTATUS createPartFile(const QString &path, QString *partPath, int *lockFd)
{
    const QFileInfo info(path);
    for (int attempt = 0; attempt < kPartNameAttempts; ++attempt) {
        const QString candidate =
            info.absolutePath() + QLatin1Char('/') + partPrefix(info.fileName()) +
            QStringLiteral("%1.part").arg(QRandomGenerator::global()->generate(), kPartRandomDigits,
                                          16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode);
        if (fd >= 0) {
            // A lock of its own kind (flock): SQLite's record locks on the same file
            // neither see it nor are disturbed by it.
            (void)::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else can hold it
            (void)::fchmod(fd, kDatabaseFileMode); // the umask may only have taken bits away
            *lockFd = fd;
            *partPath = candidate;
            return LNNOERROR;
        }
        if (errno != EEXIST)
            return statusFromErrno(errno);
    }
    return LNERR_IO;
}

int copyTable(sqlite3 *source, sqlite3 *target, const char *table)
{
    int rc = SQLITE_OK;
    // A full scan reads a table in its key order, which is also the cheapest to insert.
    const QByteArray select = QByteArray("SELECT * FROM ") + table;
    nsfsql::StmtHandle read = nsfsql::prepare(source, select.constData(), &rc);
    if (!read)
        return rc;
    const int columns = sqlite3_column_count(read.get());
    QByteArray insert = QByteArray("INSERT INTO ") + table + " VALUES (";
    for (int i = 0; i < columns; ++i)
        insert += i == 0 ? "?" : ", ?";
    insert += ")";
    nsfsql::StmtHandle write = nsfsql::prepare(target, insert.constData(), &rc);
    if (!write)
        return rc;
    while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
        nsfsql::StmtScope scope(write.get());
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
        rc = sqlite3_step(write.get());
        if (rc != SQLITE_DONE)
            return rc;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

NsfNewDatabase::NsfNewDatabase(QString path) : m_path(std::move(path)) {}

NsfNewDatabase::~NsfNewDatabase()
{
    if (!m_finished)
        discard();
}

void NsfNewDatabase::discard()
{
    m_build.reset(); // before the connection it runs on
    m_db.reset();
    if (!m_partPath.isEmpty()) {
        QFile::remove(m_partPath);
        QFile::remove(m_partPath + QStringLiteral("-journal"));
        m_partPath.clear();
    }
    if (m_partLock >= 0)
        ::close(m_partLock);
    m_partLock = -1;
}

int NsfNewDatabase::removeStaleParts(const QString &folder, const QString &fileName)
{
    int removed = 0;
    const QByteArray folderBytes = QFile::encodeName(folder);
    const int dirFd = ::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    const QStringList names =
        QDir(folder).entryList({partPrefix(fileName) + QStringLiteral("*.part")},
                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isPartName(name, fileName))
            continue;
        const QByteArray raw = QFile::encodeName(name);
        const int fd =
            ::openat(dirFd, raw.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only our own regular files, and only those no living creation holds.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale) {
            (void)::unlinkat(dirFd, (raw + "-journal").constData(), 0); // may not exist
            if (::unlinkat(dirFd, raw.constData(), 0) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

LNSTATUS NsfNewDatabase::begin()
{
    const QFileInfo info(m_path);
    if (info.exists() || info.isSymLink())
        return LNERR_FILE_EXISTS;
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return LNERR_FILE_NOT_FOUND;
    if (nsffiles::isReadOnly(folder))
        return LNERR_READ_ONLY;
    (void)removeStaleParts(folder, info.fileName()); // a leftover is no reason to fail
    if (const LNSTATUS status = createPartFile(m_path, &m_partPath, &m_partLock))
        return status;

    int rc = SQLITE_OK;
    m_db = nsfsql::open(m_partPath, nsfsql::OpenMode::ReadWrite, &rc);
    if (!m_db)
        return nsfsql::statusFromSqlite(rc);
    const QByteArray setup = "PRAGMA page_size = " + QByteArray::number(nsfschema::kPageSize) +
                             "; PRAGMA journal_mode = DELETE; PRAGMA synchronous = NORMAL;";
    rc = nsfsql::exec(m_db.get(), setup.constData());
    if (rc == SQLITE_OK) {
        // The whole new database is one transaction, committed by finish().
        m_build.emplace(m_db.get(), nsfsql::Transaction::Kind::Write);
        rc = m_build->begin();
    }
    if (rc == SQLITE_OK)
        rc = nsfschema::createTables(m_db.get());
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfNewDatabase::setTitle(const QString &title)
{
    int rc = SQLITE_OK;
    nsfsql::StmtHandle stmt = nsfsql::prepare(
        m_db.get(), "INSERT OR REPLACE INTO meta (key, value) VALUES ('title', ?1)", &rc);
    if (!stmt)
        return nsfsql::statusFromSqlite(rc);
    const QByteArray utf8 = title.toUtf8();
    sqlite3_bind_text(stmt.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    return nsfsql::statusFromSqlite(sqlite3_step(stmt.get()));
}

LNSTATUS NsfNewDatabase::addDesign(const std::vector<NsfDesignRecord> &records)
{
    int rc = SQLITE_OK;
    nsfsql::StmtHandle insert = nsfsql::prepare(
        m_db.get(), "INSERT INTO design (kind, name, body) VALUES (?1, ?2, ?3)", &rc);
    NsfFolderTable folders;
    if (rc == SQLITE_OK)
        rc = folders.prepare(m_db.get());
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    for (const NsfDesignRecord &record : records) {
        const QByteArray kind = record.kind.toUtf8();
        const QByteArray name = record.name.toUtf8();
        const QByteArray body = record.body.toUtf8();
        nsfsql::StmtScope scope(insert.get());
        sqlite3_bind_text(insert.get(), 1, kind.constData(), int(kind.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert.get(), 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert.get(), 3, body.constData(), int(body.size()), SQLITE_STATIC);
        rc = sqlite3_step(insert.get());
        if (rc != SQLITE_DONE)
            return nsfsql::statusFromSqlite(rc);
        if (record.kind == QLatin1String("folder")) {
            std::int64_t id = 0;
            if ((rc = folders.create(record.name, &id)) != SQLITE_OK)
                return nsfsql::statusFromSqlite(rc);
        }
    }
    return LNNOERROR;
}

LNSTATUS NsfNewDatabase::copyFrom(sqlite3 *source, bool designOnly)
{
    // One read transaction, so the copy is one consistent moment of the source.
    nsfsql::Transaction read(source, nsfsql::Transaction::Kind::Read);
    int rc = read.begin();
    for (const char *table : kDesignTables) {
        if (rc == SQLITE_OK)
            rc = copyTable(source, m_db.get(), table);
    }
    if (!designOnly) {
        for (const char *table : kDocumentTables) {
            if (rc == SQLITE_OK)
                rc = copyTable(source, m_db.get(), table);
        }
    }
    (void)read.commit(); // ends a read: there is nothing to undo
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfNewDatabase::finish()
{
    if (!m_build)
        return LNERR_NOT_OPEN;
    // Its own name, replacing any a template or a copied database brought along.
    const QByteArray instance = QByteArray("INSERT OR REPLACE INTO meta (key, value) VALUES ('") +
                                nsfschema::kInstanceKey + "', lower(hex(randomblob(16))))";
    int rc = nsfsql::exec(m_db.get(), instance.constData());
    if (rc == SQLITE_OK)
        rc = m_build->commit();
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    m_build.reset();
    rc = sqlite3_close(m_db.release());
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    if (const LNSTATUS status = nsffiles::renameNoReplace(m_partPath, m_path))
        return status; // the destructor removes the part file
    m_partPath.clear();
    ::close(m_partLock);
    m_partLock = -1;
    m_finished = true;
    return LNNOERROR;
}
