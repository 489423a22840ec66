#include "support/SqlProbe.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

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

void downgradeToFirstSchema(const QString &path)
{
    runSql(path, "DROP VIEW sources; DROP TABLE runs; DROP TABLE folder_sources;"
                 " DROP TABLE problems; ALTER TABLE notes DROP COLUMN source_folder;"
                 " ALTER TABLE notes DROP COLUMN source_run; ALTER TABLE notes DROP COLUMN"
                 " source_path; ALTER TABLE notes DROP COLUMN source_size; ALTER TABLE notes"
                 " DROP COLUMN source_mtime; ALTER TABLE notes DROP COLUMN source_sha256;"
                 " ALTER TABLE notes DROP COLUMN message_id; PRAGMA user_version = 1;");
}

} // namespace testsupport
