#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfSqlite_p.h"

#include <QString>

/// @short File-system side of the note store: rights, safe placement of new files, and
/// opening a database for reading without leaving anything beside it.
namespace nsffiles {

/// True when `path` (a file or a folder) must not be written: the system refuses
/// writing, or no write permission bit is set at all. The second test keeps a file
/// marked read-only untouched even for a user whom the system would let write.
[[nodiscard]] bool isReadOnly(const QString &path);

/// Moves `from` to `to` unless `to` exists, atomically where the file system allows.
/// Returns LNNOERROR, LNERR_FILE_EXISTS or another status.
[[nodiscard]] LNSTATUS renameNoReplace(const QString &from, const QString &to);

/// Opens an existing database of ours for reading only. The file is checked by its
/// first bytes before SQLite sees it, so a foreign or newer file is refused without a
/// write of any kind; a file whose write-ahead log is gone (closed cleanly, or never
/// opened by a writer since) is read as immutable, so no side files are created.
///
/// A rollback journal left beside the file by a writer that died mid-write ("hot") is
/// rolled back first when the file and its folder may be written: the file is whole as
/// of its last commit again, and `*recovered` (when given) says so. Without the right
/// to write, such a file is refused as read-only.
[[nodiscard]] LNSTATUS openForReading(const QString &path, nsfsql::DbHandle *db,
                                      bool *recovered = nullptr);

/// Rolls back a hot journal beside a database of ours (see openForReading). Does
/// nothing when there is none; `*recovered` says whether there was one.
[[nodiscard]] LNSTATUS recoverHotJournal(const QString &path, bool *recovered);

} // namespace nsffiles
