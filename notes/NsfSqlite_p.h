#pragma once

#include "notes/LNStatus.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

/// @short Small RAII and status helpers over the SQLite C API, used by the note store only.
namespace nsfsql {

struct DbClose {
    void operator()(sqlite3 *db) const noexcept;
};
/// An open connection; closing never throws and waits for nothing.
using DbHandle = std::unique_ptr<sqlite3, DbClose>;

struct StmtFinalize {
    void operator()(sqlite3_stmt *stmt) const noexcept;
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

/// Resets a cached statement and clears its bindings when the scope ends, so a
/// statement is never left holding a read transaction or pointers into freed buffers.
class StmtScope {
public:
    explicit StmtScope(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    ~StmtScope();
    StmtScope(const StmtScope &) = delete;
    StmtScope &operator=(const StmtScope &) = delete;

private:
    sqlite3_stmt *m_stmt;
};

/// @short One write transaction: rolled back when it goes out of scope uncommitted, so
/// no early return or exception can leave half a write in the file or the connection
/// inside a transaction.
///
/// On the write path the statements are the connection's cached BEGIN IMMEDIATE, COMMIT
/// and ROLLBACK; a one-off transaction (an upgrade, a consistent read) names its kind and
/// runs the same three as text.
///
/// On a connection inside a transaction already (a batch of writes that commit
/// together), it is a savepoint of that transaction instead: undone alone when it goes
/// out of scope unreleased, so one failed write never takes the batch's others with it.
class Transaction {
public:
    enum class Kind {
        Read, ///< BEGIN: one consistent moment of the file, even while a writer goes on
        Write ///< BEGIN IMMEDIATE: takes the write lock at once
    };
    Transaction(sqlite3 *db, sqlite3_stmt *begin, sqlite3_stmt *commit, sqlite3_stmt *rollback);
    /// The same with cached statements for the savepoint too: SAVEPOINT, RELEASE and
    /// ROLLBACK TO of one name ("write").
    Transaction(sqlite3 *db, sqlite3_stmt *begin, sqlite3_stmt *commit, sqlite3_stmt *rollback,
                sqlite3_stmt *savepoint, sqlite3_stmt *release, sqlite3_stmt *rollbackTo);
    Transaction(sqlite3 *db, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    /// SQLite's code; nothing is rolled back for a transaction that did not begin.
    [[nodiscard]] int begin();
    /// SQLite's code. A failed commit is rolled back by the destructor.
    [[nodiscard]] int commit();

private:
    int run(sqlite3_stmt *stmt, const char *sql);

    sqlite3 *m_db;
    sqlite3_stmt *m_begin = nullptr, *m_commit = nullptr, *m_rollback = nullptr;
    sqlite3_stmt *m_savepoint = nullptr, *m_release = nullptr, *m_rollbackTo = nullptr;
    const char *m_beginSql = nullptr;
    bool m_open = false;
    bool m_nested = false;
};

/// The one place where SQLite result codes become store statuses.
[[nodiscard]] LNSTATUS statusFromSqlite(int rc);

enum class OpenMode {
    ReadWrite,         ///< an existing file, read and written
    ReadOnly,          ///< an existing file, never written (locks and shared memory as usual)
    ReadOnlyImmutable, ///< an existing file nobody writes: no locks, no side files
    InMemory,          ///< a private scratch database; `path` is not used
};

/// Opens `path` as an SQLite connection. `*rc` receives SQLite's code.
///
/// Every connection of the program is made here, with SQLite's defences on before any
/// statement runs: defensive mode, an untrusted schema, and triggers off. A file is only
/// worked on once its schema has been found to be exactly ours (nsfschema), so none of
/// its own SQL may run before that, nor after: the store defines no triggers.
[[nodiscard]] DbHandle open(const QString &path, OpenMode mode, int *rc);

/// Prepares one statement meant to be kept for the life of the connection.
[[nodiscard]] StmtHandle prepare(sqlite3 *db, const char *sql, int *rc);

/// Runs SQL text that returns no rows we need; returns SQLite's code.
[[nodiscard]] int exec(sqlite3 *db, const char *sql);

/// First column of the first row of a query as an integer; `fallback` when no row.
long long queryInt(sqlite3 *db, const char *sql, long long fallback, int *rc = nullptr);

/// A column of the current row as bytes. Text columns that hold the file system's bytes
/// are read this way, as they were given.
QByteArray columnBytes(sqlite3_stmt *stmt, int column);
/// A column of the current row as UTF-8 text.
QString columnText(sqlite3_stmt *stmt, int column);
/// Steps through every row of a statement; SQLite's code of the end (SQLITE_OK when
/// every row was read).
int eachRow(sqlite3_stmt *stmt, const std::function<void(sqlite3_stmt *)> &row);

} // namespace nsfsql
