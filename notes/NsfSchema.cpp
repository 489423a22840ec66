#include "notes/NsfSchema_p.h"

#include "notes/NsfSqlite_p.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

namespace nsfschema {
namespace {

// The whole schema of a database file, in one place.
//
// meta              one row per property of the database; key "title" holds its title,
//                   key "instance" a random name each new file gets (see kInstanceKey).
// design            the design records (forms, views, folders, ...) copied from the
//                   template into every new database: kind, name and the record's text.
// folders           every folder, by its full name; "\" in a name nests it under the
//                   folder named by the part before the last "\" (parent_id). Names
//                   are unique. Folders declared by the design get a row here too.
// notes             one row per saved document; the id is the document's note id.
// items             the items of each document in the order they were created (seq),
//                   several of one name allowed. type: 1280 text list, 1024 date-time
//                   list, 21 raw HTML, any other number a raw type. value_count: number
//                   of values of a list; a list of one value holds that value itself
//                   (text, or the ISO 8601 date-time with its offset), any other count a
//                   JSON array of strings; a value of 1 MiB or more is held as a BLOB of
//                   its UTF-8 bytes, written in place. Raw items hold their bytes as a BLOB.
// attachments       the attached files of each document in order (seq): name, size in
//                   bytes and the content as a BLOB. Names need not be unique.
// folder_documents  which documents each folder lists; a document may be in several.
//
// Since version 2, where every memo came from (kProvenanceTables):
// runs              one row per conversion into the file: its start and end (ISO 8601 with
//                   offset; no end: the run was killed or is still writing), the source
//                   folder, the mode ("text" or "html", " retry" added when only earlier
//                   failures were tried), the counts, and whether it was stopped.
// folder_sources    which source folder (path relative to the source root, "" for the
//                   root itself) each folder holds, and the run that first filed it.
// notes.source_*    for a memo made from a message file: the folder it was filed in,
//                   the run that made it, the file's path relative to the source root,
//                   its size and modification time (milliseconds since 1970, UTC) when
//                   read, the SHA-256 of its raw bytes, and its Message-ID. Kept in the
//                   memo's own row, so saving a memo writes no page more than before.
// sources           a view of those columns, one row per memo that has them.
// problems          each failure, skip and warning of a run, with the file's relative
//                   path and the reason; a warning names its memo. A failure or skip is
//                   open until a later run stores that file or fails on it again
//                   (cleared_by: that run).
// Paths hold the file system's bytes, which need not be valid UTF-8.
//
// Integrity between tables is kept by the store's code (foreign keys are declared for
// the reader's sake, not enforced), and each document is written in one transaction.
const char kCreateTables[] = R"sql(
CREATE TABLE meta (
    key   TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
CREATE TABLE design (
    id   INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    body TEXT NOT NULL,
    UNIQUE (kind, name)
);
CREATE TABLE folders (
    id        INTEGER PRIMARY KEY,
    name      TEXT NOT NULL UNIQUE,
    parent_id INTEGER REFERENCES folders (id)
);
CREATE TABLE notes (
    id       INTEGER PRIMARY KEY,
    modified INTEGER NOT NULL
);
CREATE TABLE items (
    id          INTEGER PRIMARY KEY,
    note_id     INTEGER NOT NULL REFERENCES notes (id),
    seq         INTEGER NOT NULL,
    name        TEXT NOT NULL,
    type        INTEGER NOT NULL,
    flags       INTEGER NOT NULL,
    value_count INTEGER NOT NULL,
    value,
    UNIQUE (note_id, seq)
);
CREATE TABLE attachments (
    id      INTEGER PRIMARY KEY,
    note_id INTEGER NOT NULL REFERENCES notes (id),
    seq     INTEGER NOT NULL,
    name    TEXT NOT NULL,
    size    INTEGER NOT NULL,
    content BLOB NOT NULL,
    UNIQUE (note_id, seq)
);
CREATE TABLE folder_documents (
    folder_id INTEGER NOT NULL REFERENCES folders (id),
    note_id   INTEGER NOT NULL REFERENCES notes (id),
    PRIMARY KEY (folder_id, note_id)
) WITHOUT ROWID;
)sql";

const char kProvenanceTables[] = R"sql(
CREATE TABLE runs (
    id          INTEGER PRIMARY KEY,
    started     TEXT NOT NULL,
    ended       TEXT,
    source_root TEXT NOT NULL,
    mode        TEXT NOT NULL,
    saved       INTEGER NOT NULL DEFAULT 0,
    present     INTEGER NOT NULL DEFAULT 0,
    failed      INTEGER NOT NULL DEFAULT 0,
    skipped     INTEGER NOT NULL DEFAULT 0,
    warnings    INTEGER NOT NULL DEFAULT 0,
    stopped     INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE folder_sources (
    folder_id  INTEGER NOT NULL REFERENCES folders (id),
    source_dir TEXT NOT NULL,
    run_id     INTEGER NOT NULL REFERENCES runs (id),
    PRIMARY KEY (folder_id, source_dir)
) WITHOUT ROWID;
ALTER TABLE notes ADD COLUMN source_folder INTEGER REFERENCES folders (id);
ALTER TABLE notes ADD COLUMN source_run INTEGER REFERENCES runs (id);
ALTER TABLE notes ADD COLUMN source_path TEXT;
ALTER TABLE notes ADD COLUMN source_size INTEGER;
ALTER TABLE notes ADD COLUMN source_mtime INTEGER;
ALTER TABLE notes ADD COLUMN source_sha256 BLOB;
ALTER TABLE notes ADD COLUMN message_id TEXT;
CREATE VIEW sources AS
    SELECT id AS note_id, source_folder AS folder_id, source_run AS run_id, source_path AS path,
           source_size AS size, source_mtime AS mtime, source_sha256 AS sha256, message_id
    FROM notes WHERE source_sha256 IS NOT NULL;
CREATE TABLE problems (
    id         INTEGER PRIMARY KEY,
    run_id     INTEGER NOT NULL REFERENCES runs (id),
    kind       TEXT NOT NULL,
    path       TEXT NOT NULL,
    reason     TEXT NOT NULL,
    note_id    INTEGER REFERENCES notes (id),
    cleared_by INTEGER REFERENCES runs (id)
);
CREATE INDEX problems_open ON problems (path) WHERE cleared_by IS NULL;
)sql";

/// One row of sqlite_schema as SQLite keeps it: what it is, its name, its table and the
/// text that made it (none for the indexes SQLite makes for UNIQUE and PRIMARY KEY).
struct SchemaRow {
    QByteArray type, name, table, sql;
    bool hasSql = false;
    auto key() const { return std::tie(type, name, table, hasSql, sql); }
    bool operator<(const SchemaRow &other) const { return key() < other.key(); }
    bool operator==(const SchemaRow &other) const { return key() == other.key(); }
};
using SchemaRows = std::vector<SchemaRow>;

QByteArray columnBytes(sqlite3_stmt *stmt, int column)
{
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, column)),
                      sqlite3_column_bytes(stmt, column));
}

/// Every row, sorted. Reading sqlite_schema only parses the file's statements; nothing
/// of them runs.
int readSchema(sqlite3 *db, SchemaRows *rows)
{
    int rc = SQLITE_OK;
    nsfsql::StmtHandle stmt =
        nsfsql::prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", &rc);
    if (!stmt)
        return rc;
    rows->clear();
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        SchemaRow row;
        row.type = columnBytes(stmt.get(), 0);
        row.name = columnBytes(stmt.get(), 1);
        row.table = columnBytes(stmt.get(), 2);
        row.hasSql = sqlite3_column_type(stmt.get(), 3) != SQLITE_NULL;
        row.sql = columnBytes(stmt.get(), 3);
        rows->push_back(std::move(row));
    }
    std::sort(rows->begin(), rows->end());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

/// The schema a file of `version` holds, made the way this build makes and upgrades
/// files, in a scratch database; empty when that fails (then no file matches). Version 2
/// is what version 1 becomes by upgrade() as well: the same statements, in the same order.
SchemaRows buildSchema(int version)
{
    int rc = SQLITE_OK;
    nsfsql::DbHandle db = nsfsql::open(QString(), nsfsql::OpenMode::InMemory, &rc);
    SchemaRows rows;
    if (!db)
        return rows;
    rc = nsfsql::exec(db.get(), kCreateTables);
    if (rc == SQLITE_OK && version >= 2)
        rc = nsfsql::exec(db.get(), kProvenanceTables);
    if (rc != SQLITE_OK || readSchema(db.get(), &rows) != SQLITE_OK)
        rows.clear();
    return rows;
}

const SchemaRows &expectedSchema(int version)
{
    static const SchemaRows kVersions[] = {buildSchema(1), buildSchema(2)};
    static_assert(std::size(kVersions) == kSchemaVersion);
    return kVersions[version - 1];
}

// Layout of the 100-byte SQLite file header.
constexpr int kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3"; // followed by a zero byte
constexpr int kWriteVersionOffset = 18;      // 2 in write-ahead-log mode
constexpr int kUserVersionOffset = 60;
constexpr int kApplicationIdOffset = 68;

std::uint32_t bigEndian32(const QByteArray &bytes, int offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + offset;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

LNSTATUS checkMarks(std::uint32_t applicationId, std::int64_t version)
{
    if (applicationId != kApplicationId || version < 1)
        return LNERR_NOT_A_DATABASE;
    if (version > kSchemaVersion)
        return LNERR_NEWER_SCHEMA;
    return LNNOERROR;
}

} // namespace

int createTables(sqlite3 *db)
{
    const QByteArray marks = QByteArray("PRAGMA application_id = ") +
                             QByteArray::number(kApplicationId) +
                             "; PRAGMA user_version = " + QByteArray::number(kSchemaVersion) + ";";
    int rc = nsfsql::exec(db, marks.constData());
    if (rc == SQLITE_OK)
        rc = nsfsql::exec(db, kCreateTables);
    if (rc == SQLITE_OK)
        rc = nsfsql::exec(db, kProvenanceTables);
    return rc;
}

int schemaVersion(sqlite3 *db, int *version)
{
    int rc = SQLITE_OK;
    *version = int(nsfsql::queryInt(db, "PRAGMA user_version", 0, &rc));
    return rc;
}

int upgrade(sqlite3 *db)
{
    int version = 0;
    int rc = schemaVersion(db, &version);
    if (rc != SQLITE_OK || version >= kSchemaVersion)
        return rc;
    // Version 1 to 2 only adds tables: every document stays as it is, and memos saved
    // before have no provenance, which readers report as unknown.
    nsfsql::Transaction transaction(db, nsfsql::Transaction::Kind::Write);
    rc = transaction.begin();
    if (rc != SQLITE_OK)
        return rc;
    // Read again inside the transaction: another writer may have upgraded meanwhile.
    rc = schemaVersion(db, &version);
    if (rc == SQLITE_OK && version < 2)
        rc = nsfsql::exec(db, kProvenanceTables);
    if (rc == SQLITE_OK && version < kSchemaVersion)
        rc = nsfsql::exec(
            db, ("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData());
    if (rc == SQLITE_OK)
        return transaction.commit();
    return rc; // rolled back as the transaction goes out of scope
}

LNSTATUS checkFileHeader(const QString &path, FileHeader *header)
{
    const QFileInfo info(path);
    if (!info.exists())
        return LNERR_FILE_NOT_FOUND;
    if (!info.isFile())
        return LNERR_NOT_A_DATABASE;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LNERR_IO;
    const QByteArray bytes = file.read(kHeaderSize);
    if (bytes.size() < kHeaderSize || !bytes.startsWith(QByteArray(kMagic, sizeof kMagic)))
        return LNERR_NOT_A_DATABASE;
    header->walMode = bytes.at(kWriteVersionOffset) == 2;
    return checkMarks(bigEndian32(bytes, kApplicationIdOffset),
                      bigEndian32(bytes, kUserVersionOffset));
}

LNSTATUS checkConnection(sqlite3 *db)
{
    int rc = SQLITE_OK;
    const long long applicationId = nsfsql::queryInt(db, "PRAGMA application_id", 0, &rc);
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    const long long version = nsfsql::queryInt(db, "PRAGMA user_version", 0, &rc);
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    // application_id reads back as a signed 32-bit number.
    if (const LNSTATUS status = checkMarks(std::uint32_t(applicationId), version))
        return status;
    // Every row exactly: an extra table, index, view or trigger, a column added or changed,
    // a view's text rewritten, all are refused, so the only SQL the file holds is ours.
    SchemaRows rows;
    if ((rc = readSchema(db, &rows)) != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    const SchemaRows &expected = expectedSchema(int(version));
    return !expected.empty() && rows == expected ? LNNOERROR : LNERR_SCHEMA_CHANGED;
}

} // namespace nsfschema
