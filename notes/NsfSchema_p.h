#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfStoreSettings.h"

#include <QString>

#include <cstdint>

struct sqlite3;

/// @short What a database file of ours looks like: its marks, its tables, and the checks
/// that tell one of ours from any other file before anything is written to it.
namespace nsfschema {

/// `PRAGMA application_id` of every database we write: "ONSF" in ASCII.
constexpr std::uint32_t kApplicationId = 0x4F4E5346;
/// `PRAGMA user_version`: the schema this build writes. Files of every earlier version
/// are read as they are and upgraded when opened for writing (upgrade()).
constexpr int kSchemaVersion = 2;
/// The first version that records where each memo came from.
constexpr int kProvenanceVersion = 2;
/// Page size of new files (see NsfStoreSettings.h).
constexpr int kPageSize = nsfsettings::kPageSize;

/// The meta key of a random name each new file is given, and a copy of the file keeps:
/// a "-wal" file beside it whose pages name another is not its own.
constexpr char kInstanceKey[] = "instance";

/// Creates every table in an empty database and marks it as ours. Runs inside the
/// caller's transaction; returns SQLite's code.
int createTables(sqlite3 *db);

/// The file's `user_version`; returns SQLite's code.
int schemaVersion(sqlite3 *db, int *version);

/// Brings a file of an earlier version up to kSchemaVersion in one transaction of its
/// own; a file already there is left alone. Returns SQLite's code.
int upgrade(sqlite3 *db);

/// What the first bytes of a file say.
struct FileHeader {
    bool walMode = false; ///< the file was left in write-ahead-log mode
};

/// Reads the first bytes of `path` with plain file reads (SQLite is not involved, so
/// nothing can be written): LNERR_FILE_NOT_FOUND, LNERR_NOT_A_DATABASE (not SQLite,
/// empty, too short, another application's mark), LNERR_NEWER_SCHEMA, LNERR_IO, or
/// LNNOERROR when the file claims to be one of ours of a version we read.
[[nodiscard]] LNSTATUS checkFileHeader(const QString &path, FileHeader *header);

/// The same checks asked of an open connection, since the header alone can be stale
/// while a write-ahead log holds newer pages; then every row of its schema compared with
/// the schema this build makes for that version (LNERR_SCHEMA_CHANGED when one differs).
/// Meant to run before any other statement of ours on the file.
[[nodiscard]] LNSTATUS checkConnection(sqlite3 *db);

} // namespace nsfschema
