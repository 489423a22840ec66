/*
 * Opens a database file directly through the SQLite C API, apart from the store's own code. Each
 * helper opens its own connection and closes it before returning, except the child process in
 * leaveHotJournal, which ends with its transaction still open on purpose.
 */
#include "support/SqlProbe.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A failed open returns from this helper only; the calling test is marked as failed but goes on.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

long long queryInt(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

bool leaveHotJournal(const QString &database)
{
    // The write happens in a child so that its death can leave the transaction unfinished while
    // the test process lives on. The value is far larger than a cache of ten pages, so SQLite has
    // to spill changed pages into the database before any commit, and it writes the journal to
    // disk ahead of them.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(database).constData(), &db) != SQLITE_OK)
            ::_exit(1);
        const int rc =
            sqlite3_exec(db,
                         "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 10; BEGIN;"
                         " INSERT INTO notes (modified) VALUES (1);"
                         " INSERT INTO attachments (note_id, seq, name, size, content)"
                         "   VALUES (last_insert_rowid(), 0, 'x', 4000000, zeroblob(4000000));",
                         nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1); // no commit, no roll-back
    }
    int wstatus = 0;
    return ::waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus) &&
           WEXITSTATUS(wstatus) == 0 && QFileInfo(database + QStringLiteral("-journal")).size() > 0;
}

void downgradeToFirstSchema(const QString &path)
{
    // The view goes first: SQLite refuses to drop a column that a view still refers to.
    runSql(path, "DROP VIEW sources; DROP TABLE runs; DROP TABLE folder_sources;"
                 " DROP TABLE problems; ALTER TABLE notes DROP COLUMN source_folder;"
                 " ALTER TABLE notes DROP COLUMN source_run; ALTER TABLE notes DROP COLUMN"
                 " source_path; ALTER TABLE notes DROP COLUMN source_size; ALTER TABLE notes"
                 " DROP COLUMN source_mtime; ALTER TABLE notes DROP COLUMN source_sha256;"
                 " ALTER TABLE notes DROP COLUMN message_id; PRAGMA user_version = 1;");
}

} // namespace testsupport
