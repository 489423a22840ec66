#include "notes/NsfSqlite.h"

#include <QUrl>

#include <sqlite3.h>

namespace nsfsql {

void DbClose::operator()(sqlite3 *db) const noexcept
{
    sqlite3_close_v2(db);
}

void StmtFinalize::operator()(sqlite3_stmt *stmt) const noexcept
{
    sqlite3_finalize(stmt);
}

StmtScope::~StmtScope()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

LNSTATUS statusFromSqlite(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return LNNOERROR;
    case SQLITE_FULL:
        return LNERR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return LNERR_READ_ONLY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
        return LNERR_NOT_A_DATABASE;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return LNERR_IO;
    case SQLITE_TOOBIG:
        return LNERR_TOO_LARGE;
    default:
        return LNERR_INTERNAL;
    }
}

DbHandle open(const QString &path, OpenMode mode, int *rc)
{
    // A URI, so that read-only opens can say so in the name itself; the path is
    // percent-encoded so that "?", "#" and "%" in a file name stay part of the name.
    QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/");
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadOnly:
        uri += "?mode=ro";
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::ReadOnlyImmutable:
        uri += "?mode=ro&immutable=1";
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3 *raw = nullptr;
    *rc = sqlite3_open_v2(uri.constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (*rc != SQLITE_OK)
        return nullptr;
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

StmtHandle prepare(sqlite3 *db, const char *sql, int *rc)
{
    sqlite3_stmt *raw = nullptr;
    *rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    StmtHandle stmt(raw);
    if (*rc != SQLITE_OK)
        return nullptr;
    return stmt;
}

int exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

long long queryInt(sqlite3 *db, const char *sql, long long fallback, int *rc)
{
    int code = SQLITE_OK;
    StmtHandle stmt = prepare(db, sql, &code);
    long long value = fallback;
    if (stmt) {
        code = sqlite3_step(stmt.get());
        if (code == SQLITE_ROW) {
            value = sqlite3_column_int64(stmt.get(), 0);
            code = SQLITE_OK;
        } else if (code == SQLITE_DONE) {
            code = SQLITE_OK;
        }
    }
    if (rc)
        *rc = code;
    return value;
}

} // namespace nsfsql
