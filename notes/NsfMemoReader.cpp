/*
 * Reads a mail database memo by memo through six statements that are prepared once and reused.
 * Opening takes the writer lock first, then the connection, then the statements, and closing
 * undoes this in reverse. A caller normally opens, begins a read, lists folder and unfiled ids,
 * passes each id to the memo reader, and passes the attachment row ids found there to the
 * piecewise reader. The shared statements and piece buffer are why two calls must not overlap.
 */
#include "notes/NsfMemoReader.h"

#include "notes/LNNote.h"
#include "notes/NsfFiles_p.h"
#include "notes/NsfItemCodec_p.h"
#include "notes/NsfSchema_p.h"

#include <sqlite3.h>

#include <algorithm>

using nsfsql::columnBytes;
using nsfsql::columnText;

// Builds the connection in a local handle and stores it in m_db only at the very end, so a
// non-null m_db means that every statement is ready. The other methods test just that. An already
// open reader is closed first, even if the new path then fails to open.
LNSTATUS NsfMemoReader::open(const QString &path)
{
    close();
    if (const LNSTATUS status = m_lock.acquire(path))
        return status;
    nsfsql::DbHandle db;
    if (const LNSTATUS status = nsffiles::openForReading(path, &db)) {
        m_lock.release();
        return status;
    }
    int version = 0;
    if (const int rc = nsfschema::schemaVersion(db.get(), &version)) {
        m_lock.release();
        return nsfsql::statusFromSqlite(rc);
    }
    // Databases below this schema version have no source columns. The substitute query selects
    // NULL in their place, so the column positions stay the same and readMemo() needs no second
    // branch.
    m_hasSources = version >= nsfschema::kProvenanceVersion;
    const char *noteSql = m_hasSources
                              ? "SELECT modified, source_sha256, message_id, source_path FROM notes"
                                " WHERE id = ?1"
                              : "SELECT modified, NULL, NULL, NULL FROM notes WHERE id = ?1";
    struct Entry {
        nsfsql::StmtHandle *stmt;
        const char *sql;
    };
    // The inner joins drop folders without documents and entries whose note row is missing, so a
    // folder's count agrees with the ids that m_documents later returns for it.
    const Entry entries[] = {
        {&m_folders, "SELECT f.id, f.name, COUNT(*) FROM folders f JOIN folder_documents d"
                     " ON d.folder_id = f.id JOIN notes n ON n.id = d.note_id"
                     " GROUP BY f.id ORDER BY f.name"},
        {&m_documents, "SELECT d.note_id FROM folder_documents d JOIN notes n ON n.id = d.note_id"
                       " WHERE d.folder_id = ?1 ORDER BY d.note_id"},
        {&m_unfiled, "SELECT id FROM notes WHERE id NOT IN (SELECT note_id FROM folder_documents)"
                     " ORDER BY id"},
        {&m_note, noteSql},
        {&m_items,
         "SELECT name, type, value_count, value FROM items WHERE note_id = ?1 ORDER BY seq"},
        {&m_attachments, "SELECT id, name, size FROM attachments WHERE note_id = ?1 ORDER BY seq"},
    };
    int rc = SQLITE_OK;
    for (const Entry &entry : entries) {
        *entry.stmt = nsfsql::prepare(db.get(), entry.sql, &rc);
        if (!*entry.stmt) {
            // Finalizes the statements prepared so far while the local connection is still alive;
            // SQLite will not fully close a connection that has unfinalized statements.
            close();
            return nsfsql::statusFromSqlite(rc);
        }
    }
    m_db = std::move(db);
    return LNNOERROR;
}

void NsfMemoReader::close()
{
    for (nsfsql::StmtHandle *stmt :
         {&m_folders, &m_documents, &m_unfiled, &m_note, &m_items, &m_attachments})
        stmt->reset();
    m_db.reset();
    m_lock.release();
}

// A plain BEGIN is deferred: SQLite fixes the snapshot at the first read after it, not here. A
// second call without endRead() fails, as transactions do not nest.
LNSTATUS NsfMemoReader::beginRead()
{
    if (!m_db)
        return LNERR_NOT_OPEN;
    return nsfsql::statusFromSqlite(nsfsql::exec(m_db.get(), "BEGIN"));
}

// Autocommit is off only inside a transaction, so calling this without a matching beginRead() does
// nothing.
void NsfMemoReader::endRead()
{
    // A read transaction has nothing to keep; ending it cannot lose anything.
    if (m_db && !sqlite3_get_autocommit(m_db.get()))
        (void)nsfsql::exec(m_db.get(), "COMMIT");
}

// A database without a title row gives an empty string and LNNOERROR.
LNSTATUS NsfMemoReader::title(QString *out)
{
    if (!m_db)
        return LNERR_NOT_OPEN;
    int rc = SQLITE_OK;
    nsfsql::StmtHandle stmt =
        nsfsql::prepare(m_db.get(), "SELECT value FROM meta WHERE key = 'title'", &rc);
    if (!stmt)
        return nsfsql::statusFromSqlite(rc);
    out->clear();
    rc = nsfsql::eachRow(stmt.get(), [out](sqlite3_stmt *s) { *out = columnText(s, 0); });
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfMemoReader::folders(QList<Folder> *out)
{
    out->clear();
    if (!m_db)
        return LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_folders.get());
    return nsfsql::statusFromSqlite(nsfsql::eachRow(m_folders.get(), [out](sqlite3_stmt *s) {
        out->append({sqlite3_column_int64(s, 0), columnText(s, 1), sqlite3_column_int64(s, 2)});
    }));
}

// Appends without clearing; the callers empty the list and bind any parameter beforehand.
LNSTATUS NsfMemoReader::ids(sqlite3_stmt *stmt, QList<std::int64_t> *out)
{
    return nsfsql::statusFromSqlite(
        nsfsql::eachRow(stmt, [out](sqlite3_stmt *s) { out->append(sqlite3_column_int64(s, 0)); }));
}

LNSTATUS NsfMemoReader::documentsOfFolder(std::int64_t folderId, QList<std::int64_t> *out)
{
    out->clear();
    if (!m_db)
        return LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_documents.get());
    sqlite3_bind_int64(m_documents.get(), 1, folderId);
    return ids(m_documents.get(), out);
}

LNSTATUS NsfMemoReader::unfiledDocuments(QList<std::int64_t> *out)
{
    out->clear();
    if (!m_db)
        return LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_unfiled.get());
    return ids(m_unfiled.get(), out);
}

LNSTATUS NsfMemoReader::readMemo(std::int64_t noteId, Memo *out)
{
    *out = Memo();
    if (!m_db)
        return LNERR_NOT_OPEN;
    out->noteId = noteId;
    {
        nsfsql::StmtScope scope(m_note.get());
        sqlite3_bind_int64(m_note.get(), 1, noteId);
        const int rc = sqlite3_step(m_note.get());
        // No row at all means the id is unknown, which is told apart from a failed read.
        if (rc == SQLITE_DONE)
            return LNERR_NOT_FOUND;
        if (rc != SQLITE_ROW)
            return nsfsql::statusFromSqlite(rc);
        out->modifiedMs = sqlite3_column_int64(m_note.get(), 0);
        out->sourceSha256 = columnBytes(m_note.get(), 1);
        out->messageId = columnBytes(m_note.get(), 2);
        out->sourcePath = columnBytes(m_note.get(), 3);
    }
    int rc;
    {
        nsfsql::StmtScope scope(m_items.get());
        sqlite3_bind_int64(m_items.get(), 1, noteId);
        rc = nsfsql::eachRow(m_items.get(), [out](sqlite3_stmt *s) {
            Item item;
            item.name = columnText(s, 0);
            item.type = sqlite3_column_int(s, 1);
            const QByteArray stored = columnBytes(s, 3);
            // The stored count decides how the bytes are read: with count 1, the text ["a","b"]
            // stays one literal value, while with count 2 it is parsed as JSON into a and b.
            if (item.type == LNITEMTYPE_TEXT || item.type == LNITEMTYPE_DATETIMES)
                item.values = nsfcodec::decodeList(stored, sqlite3_column_int(s, 2));
            else
                item.raw = stored;
            out->items.append(std::move(item));
        });
    }
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    nsfsql::StmtScope scope(m_attachments.get());
    sqlite3_bind_int64(m_attachments.get(), 1, noteId);
    return nsfsql::statusFromSqlite(nsfsql::eachRow(m_attachments.get(), [out](sqlite3_stmt *s) {
        out->attachments.append(
            {sqlite3_column_int64(s, 0), columnText(s, 1), sqlite3_column_int64(s, 2)});
    }));
}

// Reads through SQLite's incremental blob interface. With a size of 10 and pieceBytes of 4, the
// pieces are 4, 4 and 2 bytes at offsets 0, 4 and 8. An empty attachment succeeds without calling
// `piece`.
LNSTATUS NsfMemoReader::readAttachment(std::int64_t rowId, int pieceBytes,
                                       const std::function<bool(QByteArrayView)> &piece)
{
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (pieceBytes <= 0)
        return LNERR_INVALID_ARGUMENT;
    sqlite3_blob *blob = nullptr;
    int rc = sqlite3_blob_open(m_db.get(), "main", "attachments", "content", rowId, 0, &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return nsfsql::statusFromSqlite(rc);
    }
    const int size = sqlite3_blob_bytes(blob);
    m_piece.resize(std::min(size, pieceBytes));
    char *buffer = m_piece.data();
    for (int offset = 0; rc == SQLITE_OK && offset < size; offset += pieceBytes) {
        const int length = std::min(pieceBytes, size - offset);
        rc = sqlite3_blob_read(blob, buffer, length, offset);
        // The view points into m_piece, which the next round overwrites, so `piece` must copy what
        // it wants to keep. Stopping here leaves rc at SQLITE_OK.
        if (rc == SQLITE_OK && !piece(QByteArrayView(buffer, length)))
            break;
    }
    sqlite3_blob_close(blob);
    return nsfsql::statusFromSqlite(rc);
}
