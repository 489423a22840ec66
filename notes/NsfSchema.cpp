#include "notes/NsfSchema.h"

#include "notes/NsfSqlite.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace nsfschema {
namespace {

// The whole schema of a database file, in one place.
//
// meta              one row per property of the database; key "title" holds its title.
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
//                   JSON array of strings. Raw items hold their bytes as a BLOB.
// attachments       the attached files of each document in order (seq): name, size in
//                   bytes and the content as a BLOB. Names need not be unique.
// folder_documents  which documents each folder lists; a document may be in several.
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

constexpr int kTableCount = 7;
const char kCountTables[] =
    "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
    "('meta', 'design', 'folders', 'notes', 'items', 'attachments', 'folder_documents')";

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
    return rc;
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
    const long long tables = nsfsql::queryInt(db, kCountTables, 0, &rc);
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    return tables == kTableCount ? LNNOERROR : LNERR_NOT_A_DATABASE;
}

} // namespace nsfschema
