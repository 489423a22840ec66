/*
 * Wraps the SQLite C API in owning handles, scoped statements and transactions, and maps its
 * result codes to LNSTATUS. open() returns a connection only once its protective settings are
 * confirmed; prepare(), exec() and queryInt() then work on it. A Transaction that is begun but not
 * committed is undone by its destructor, and one begun inside another becomes a savepoint of it.
 */
#include "notes/NsfSqlite_p.h"

#include "notes/NsfBatchedWrites_p.h"

#include <QUrl>

#include <sqlite3.h>

namespace nsfsql {

// The v2 call allows statements to outlive the handle: the connection is then freed when the last
// of them is finalized, so destruction order does not matter.
void DbClose::operator()(sqlite3 *db) const noexcept
{
    sqlite3_close_v2(db);
}

void StmtFinalize::operator()(sqlite3_stmt *stmt) const noexcept
{
    sqlite3_finalize(stmt);
}

// Reset ends the statement's hold on its read or write but keeps the bound values, so they are
// cleared separately; otherwise a parameter left unbound next time would reuse the old one. The
// code from reset only repeats the step's error.
StmtScope::~StmtScope()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

namespace {
int stepOnce(sqlite3_stmt *stmt)
{
    StmtScope scope(stmt);
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}
} // namespace

Transaction::Transaction(sqlite3 *db, sqlite3_stmt *begin, sqlite3_stmt *commit,
                         sqlite3_stmt *rollback)
    : m_db(db), m_begin(begin), m_commit(commit), m_rollback(rollback)
{
}

Transaction::Transaction(sqlite3 *db, sqlite3_stmt *begin, sqlite3_stmt *commit,
                         sqlite3_stmt *rollback, sqlite3_stmt *savepoint, sqlite3_stmt *release,
                         sqlite3_stmt *rollbackTo)
    : m_db(db), m_begin(begin), m_commit(commit), m_rollback(rollback), m_savepoint(savepoint),
      m_release(release), m_rollbackTo(rollbackTo)
{
}

// BEGIN IMMEDIATE takes the write lock at once, so a competing writer shows up in begin() and not
// halfway through the work; a plain BEGIN waits until the first statement needs a lock.
Transaction::Transaction(sqlite3 *db, Kind kind)
    : m_db(db), m_beginSql(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN")
{
}

Transaction::~Transaction()
{
    // Some failures (a full disk among them) end the transaction by themselves, the
    // batch around a savepoint included; then there is nothing left to roll back.
    if (!m_open || sqlite3_get_autocommit(m_db))
        return;
    if (m_nested) {
        // Undone, then ended: the batch goes on without this write.
        (void)run(m_rollbackTo, "ROLLBACK TO write");
        (void)run(m_release, "RELEASE write");
    } else {
        (void)run(m_rollback, "ROLLBACK"); // nothing more can be done if even this fails
    }
}

// Uses the prepared statement when there is one and otherwise parses the SQL text, so both must
// mean the same.
int Transaction::run(sqlite3_stmt *stmt, const char *sql)
{
    return stmt ? stepOnce(stmt) : exec(m_db, sql);
}

int Transaction::begin()
{
    // Autocommit is off exactly while a transaction is open on this connection. The answer is
    // kept, because commit() and the destructor must end what was started here.
    m_nested = !sqlite3_get_autocommit(m_db);
    const int rc = m_nested ? run(m_savepoint, "SAVEPOINT write") : run(m_begin, m_beginSql);
    m_open = rc == SQLITE_OK;
    return rc;
}

// For a savepoint this only merges the changes into the outer transaction, which can still undo
// them. After a failure m_open stays true, so the destructor rolls back.
int Transaction::commit()
{
    const int rc = m_nested ? run(m_release, "RELEASE write") : run(m_commit, "COMMIT");
    if (rc == SQLITE_OK)
        m_open = false;
    return rc;
}

LNSTATUS statusFromSqlite(int rc)
{
    // The low byte is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xff gives 10,
    // SQLITE_IOERR.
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
    case SQLITE_SCHEMA:
        return LNERR_NOT_A_DATABASE;
    case SQLITE_CORRUPT:
        return LNERR_DAMAGED; // a file of ours, by its marks, that SQLite cannot read
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return LNERR_IO;
    case SQLITE_TOOBIG:
        return LNERR_TOO_LARGE;
    case SQLITE_NOMEM:
        return LNERR_NO_MEMORY;
    default:
        return LNERR_INTERNAL;
    }
}

namespace {
/// Switches on what keeps a crafted file from running code of its own or corrupting
/// itself through our statements. Returns SQLite's code.
int applyDefences(sqlite3 *db)
{
    struct Setting {
        int option;
        int value;
    };
    const Setting settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
    };
    for (const Setting &setting : settings) {
        // Starts at a value no setting asks for, so an option that SQLite accepts without
        // reporting its state fails the comparison below.
        int applied = -1;
        const int rc = sqlite3_db_config(db, setting.option, setting.value, &applied);
        if (rc != SQLITE_OK)
            return rc;
        if (applied != setting.value)
            return SQLITE_ERROR;
    }
    return SQLITE_OK;
}
} // namespace

DbHandle open(const QString &path, OpenMode mode, int *rc)
{
    // A URI, so that read-only opens can say so in the name itself; the path is
    // percent-encoded so that "?", "#" and "%" in a file name stay part of the name.
    QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/");
    // With NOMUTEX SQLite does not serialize calls, so two threads must not use one connection at
    // the same time.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const char *vfs = nullptr; // SQLite's own
    switch (mode) {
    // Without SQLITE_OPEN_CREATE, a missing file is an error and no empty one is made.
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        vfs = batchedWritesVfs();
        break;
    case OpenMode::ReadOnly:
        uri += "?mode=ro";
        flags |= SQLITE_OPEN_READONLY;
        break;
    // Immutable makes SQLite skip locking and change detection, so the file must not change while
    // it is open.
    case OpenMode::ReadOnlyImmutable:
        uri += "?mode=ro&immutable=1";
        flags |= SQLITE_OPEN_READONLY;
        break;
    // The path is ignored, and each such connection gets a private database that vanishes with it.
    case OpenMode::InMemory:
        uri = "file::memory:";
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3 *raw = nullptr;
    *rc = sqlite3_open_v2(uri.constData(), &raw, flags, vfs);
    // SQLite usually hands out a connection even when opening fails, so it is owned before the
    // code is checked and gets closed on the early returns.
    DbHandle db(raw);
    if (*rc != SQLITE_OK)
        return nullptr;
    if ((*rc = applyDefences(raw)) != SQLITE_OK)
        return nullptr;
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

// Here rc must not be null, unlike in queryInt(). SQL without any statement gives a null handle
// together with SQLITE_OK.
StmtHandle prepare(sqlite3 *db, const char *sql, int *rc)
{
    sqlite3_stmt *raw = nullptr;
    *rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    StmtHandle stmt(raw);
    if (*rc != SQLITE_OK)
        return nullptr;
    return stmt;
}

// Runs all the statements in the text in order and stops at the first error; those before it stay
// in effect unless a surrounding transaction is rolled back.
int exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The fallback is returned both on failure and when there is no row; only the code tells them
// apart, as no row counts as SQLITE_OK. A NULL in the row reads as 0.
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

QByteArray columnBytes(sqlite3_stmt *stmt, int column)
{
    // Fetched in a statement of its own, because the blob call may convert the value and the size
    // must be asked for afterwards.
    const void *data = sqlite3_column_blob(stmt, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, column));
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(columnBytes(stmt, column));
}

// Does not reset the statement, so the caller needs a StmtScope or must finalize it; the callback
// must not step or reset it either.
int eachRow(sqlite3_stmt *stmt, const std::function<void(sqlite3_stmt *)> &row)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace nsfsql
