#pragma once

#include <QString>

/// @short Raw SQL on a database file, for tests that look beneath the store or damage a
/// file on purpose.
namespace testsupport {

/// Runs statements on the file; fails the test when they fail.
void runSql(const QString &path, const char *sql);
/// First column of the first row as an integer, opened read-only; -1 when there is none
/// or the file cannot be read.
long long queryInt(const QString &path, const char *sql);
/// Leaves a hot rollback journal beside the database: a child process writes a large
/// value in rollback-journal mode (as while the store switches modes at close) and dies
/// before it commits. True when the journal is there.
bool leaveHotJournal(const QString &database);
/// Makes a database of ours look as the first version wrote it: no record of where memos
/// came from, and user_version 1.
void downgradeToFirstSchema(const QString &path);

} // namespace testsupport
