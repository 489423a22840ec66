#include "notes/NsfStore_p.h"

#include "notes/NsfStoreSettings.h"

#include "notes/NsfFiles_p.h"
#include "notes/NsfFolderName_p.h"
#include "notes/NsfIntegrityCheck_p.h"
#include "notes/NsfPendingNote_p.h"
#include "notes/NsfSchema_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room left in a row beside its largest value (the other columns, record header).
constexpr std::int64_t kRowReserveBytes = 64 * 1024;
// How long a write waits for another process that holds the file.
constexpr int kBusyTimeoutMs = 5000;
void bindUtf8(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_STATIC,
                        SQLITE_UTF8);
}

void bindBlob(sqlite3_stmt *stmt, int index, const QByteArray &bytes)
{
    sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                        SQLITE_STATIC);
}

// A value bound to an INSERT is first built into one record in memory, a whole second
// copy of it; a large attachment or item value is instead inserted as zeros and written
// into its pages in place. SQLite can hold such zeros only as a BLOB, so a text value
// this large is stored as a BLOB of the same UTF-8 bytes (every reader takes the bytes).
constexpr qsizetype kStreamedBlobBytes = 1024 * 1024;

int writeBlob(sqlite3 *db, const char *table, const char *column, sqlite3_int64 row,
              const QByteArray &bytes)
{
    sqlite3_blob *blob = nullptr;
    int rc = sqlite3_blob_open(db, "main", table, column, row, 1, &blob);
    if (rc == SQLITE_OK)
        rc = sqlite3_blob_write(blob, bytes.constData(), int(bytes.size()), 0);
    const int closed = sqlite3_blob_close(blob);
    return rc != SQLITE_OK ? rc : closed;
}

NsfStore::FaultHook &faultHook()
{
    static NsfStore::FaultHook hook;
    return hook;
}

LNSTATUS injectedFault(NsfStore::FaultPoint point)
{
    const NsfStore::FaultHook &hook = faultHook();
    return hook ? hook(point) : LNNOERROR;
}

} // namespace

void NsfStore::setFaultHook(FaultHook hook)
{
    faultHook() = std::move(hook);
}

NsfStore::NsfStore(QString path) : m_path(std::move(path)) {}

NsfStore::~NsfStore()
{
    (void)closeLocked(); // a handle dropped without Close: nobody is left to tell
}

LNSTATUS NsfStore::open()
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        return LNNOERROR;
    const LNSTATUS status = openLocked();
    if (status != LNNOERROR)
        (void)closeLocked(); // the open's own failure is the one to report
    return status;
}

LNSTATUS NsfStore::openLocked()
{
    m_recovered = false;
    // Taken before anything else, so of two runs started together one is refused
    // here and neither writes a byte of the other's.
    if (const LNSTATUS status = m_writerLock.acquire(m_path))
        return status;
    // Read-only first: nothing is written to a file until it is known to be ours and
    // whole as SQLite would read it, through its log.
    if (const LNSTATUS status = checkReadOnly())
        return status;
    // The log and shared-memory files live beside the database, so both the file and
    // its folder must be writable.
    if (nsffiles::isReadOnly(m_path) || nsffiles::isReadOnly(QFileInfo(m_path).absolutePath()))
        return LNERR_READ_ONLY;

    int rc = SQLITE_OK;
    m_db = nsfsql::open(m_path, nsfsql::OpenMode::ReadWrite, &rc);
    if (!m_db)
        return nsfsql::statusFromSqlite(rc);
    sqlite3_busy_timeout(m_db.get(), kBusyTimeoutMs);
    // Checked again on the writing connection, before anything else runs on it: the file
    // could have been replaced between the two opens.
    if (const LNSTATUS status = nsfschema::checkConnection(m_db.get()))
        return status;
    {
        nsfsql::StmtHandle walMode = nsfsql::prepare(m_db.get(), "PRAGMA journal_mode = WAL", &rc);
        if (!walMode)
            return nsfsql::statusFromSqlite(rc);
        rc = sqlite3_step(walMode.get());
        if (rc != SQLITE_ROW)
            return nsfsql::statusFromSqlite(rc);
        const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(walMode.get(), 0));
        if (!mode || sqlite3_stricmp(mode, "wal") != 0)
            return LNERR_IO;
    }
    if ((rc = nsfsql::exec(m_db.get(), nsfsettings::writerPragmas().constData())) != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    if ((rc = nsfschema::upgrade(m_db.get())) != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    if (const LNSTATUS status = prepareStatements())
        return status;

    m_maxValueBytes = sqlite3_limit(m_db.get(), SQLITE_LIMIT_LENGTH, -1) - kRowReserveBytes;
    const int pageSize = int(nsfsql::queryInt(m_db.get(), "PRAGMA page_size", 0, &rc));
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    m_checkpointer.start(m_db.get(), m_path, pageSize);
    nsfsql::StmtHandle title =
        nsfsql::prepare(m_db.get(), "SELECT value FROM meta WHERE key = 'title'", &rc);
    if (!title)
        return nsfsql::statusFromSqlite(rc);
    rc = sqlite3_step(title.get());
    if (rc == SQLITE_ROW)
        m_title =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(title.get(), 0)),
                              sqlite3_column_bytes(title.get(), 0));
    else if (rc != SQLITE_DONE)
        return nsfsql::statusFromSqlite(rc);
    return LNNOERROR;
}

LNSTATUS NsfStore::checkReadOnly()
{
    // A read-only connection never checkpoints and never writes the file or its log:
    // a log that no live connection holds ("hot") is indexed in the shared-memory file,
    // the only file it may create. That one is removed again when the file is refused,
    // so a refused file is left as it was found.
    const QString sharedMemory = m_path + QStringLiteral("-shm");
    struct stat st {};
    const bool hadSharedMemory = ::lstat(QFile::encodeName(sharedMemory).constData(), &st) == 0;
    LNSTATUS status = LNNOERROR;
    {
        nsfsql::DbHandle reader;
        status = nsffiles::openForReading(m_path, &reader, &m_recovered);
        if (status == LNNOERROR)
            status = nsfintegrity::checkBeforeWriting(m_path, reader.get());
    }
    // Nobody else writes the file while the writer lock is held, and a reader that uses
    // the shared memory meanwhile only loses it for its own read.
    if (status != LNNOERROR && !hadSharedMemory)
        (void)::unlink(QFile::encodeName(sharedMemory).constData());
    return status;
}

LNSTATUS NsfStore::prepareStatements()
{
    struct Entry {
        nsfsql::StmtHandle *stmt;
        const char *sql;
    };
    const Entry entries[] = {
        {&m_begin, "BEGIN IMMEDIATE"},
        {&m_commit, "COMMIT"},
        {&m_rollback, "ROLLBACK"},
        {&m_savepoint, "SAVEPOINT write"},
        {&m_release, "RELEASE write"},
        {&m_rollbackTo, "ROLLBACK TO write"},
        {&m_insertNote, "INSERT INTO notes (modified, source_folder, source_run, source_path,"
                        " source_size, source_mtime, source_sha256, message_id)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&m_touchNote, "UPDATE notes SET modified = ?2 WHERE id = ?1"},
        {&m_clearItems, "DELETE FROM items WHERE note_id = ?1"},
        {&m_clearAttachments, "DELETE FROM attachments WHERE note_id = ?1"},
        {&m_insertItem, "INSERT INTO items (note_id, seq, name, type, flags, value_count, value)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&m_insertAttachment, "INSERT INTO attachments (note_id, seq, name, size, content)"
                              " VALUES (?1, ?2, ?3, ?4, ?5)"},
        {&m_fileDocument,
         "INSERT OR IGNORE INTO folder_documents (folder_id, note_id) VALUES (?1, ?2)"},
        {&m_setTitle, "INSERT OR REPLACE INTO meta (key, value) VALUES ('title', ?1)"},
        // Only a memo made from a file, in the folder it was made for.
        {&m_deleteMemo, "DELETE FROM notes WHERE id = ?1 AND source_folder = ?2"
                        " AND source_sha256 IS NOT NULL"},
        {&m_unfileNote, "DELETE FROM folder_documents WHERE note_id = ?1"},
    };
    int rc = SQLITE_OK;
    for (const Entry &entry : entries) {
        *entry.stmt = nsfsql::prepare(m_db.get(), entry.sql, &rc);
        if (!*entry.stmt)
            return LNERR_NOT_A_DATABASE; // a table or column of ours is missing
    }
    if (m_folders.prepare(m_db.get()) != SQLITE_OK || m_provenance.prepare(m_db.get()) != SQLITE_OK)
        return LNERR_NOT_A_DATABASE;
    return LNNOERROR;
}

LNSTATUS NsfStore::close()
{
    std::lock_guard lock(m_mutex);
    return closeLocked();
}

LNSTATUS NsfStore::closeLocked()
{
    m_folders = NsfFolderTable();
    m_provenance = NsfProvenanceTable();
    m_runId = 0;
    // What a batch holds was reported saved to whoever wrote it: kept, not dropped.
    LNSTATUS status = m_db ? commitBatchLocked() : LNNOERROR;
    for (nsfsql::StmtHandle *stmt :
         {&m_begin, &m_commit, &m_rollback, &m_savepoint, &m_release, &m_rollbackTo, &m_insertNote,
          &m_touchNote, &m_clearItems, &m_clearAttachments, &m_insertItem, &m_insertAttachment,
          &m_fileDocument, &m_setTitle, &m_deleteMemo, &m_unfileNote})
        stmt->reset();
    m_checkpointer.stop(); // its connection would keep the log in use
    if (m_db) {
        sqlite3_busy_timeout(m_db.get(), 0);
        // Every page of the log into the file: until then the file alone is not the
        // database (a full disk stops exactly this), and the caller must say so.
        int logFrames = 0;
        int copiedFrames = 0;
        int rc = sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                           &logFrames, &copiedFrames);
        if (rc == SQLITE_BUSY && logFrames >= 0 && copiedFrames == logFrames)
            rc = SQLITE_OK; // all copied; only a reader keeps the log from being emptied
        if (rc != SQLITE_OK && status == LNNOERROR)
            status = nsfsql::statusFromSqlite(rc);
        // Back to a single self-contained file, so that copying or reading it needs
        // nothing beside it. Another process reading it keeps the log in use: then
        // the file simply stays in log mode, without waiting, and is whole all the same.
        if (status == LNNOERROR)
            (void)nsfsql::exec(m_db.get(), "PRAGMA journal_mode = DELETE");
        m_db.reset();
    }
    m_writerLock.release();
    m_title.clear();
    return status;
}

bool NsfStore::wasRecovered() const
{
    std::lock_guard lock(m_mutex);
    return m_recovered;
}

nsfsql::Transaction NsfStore::transaction()
{
    return nsfsql::Transaction(m_db.get(), m_begin.get(), m_commit.get(), m_rollback.get(),
                               m_savepoint.get(), m_release.get(), m_rollbackTo.get());
}

LNSTATUS NsfStore::beginBatch()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (m_batchOpen)
        return LNNOERROR;
    nsfsql::StmtScope scope(m_begin.get());
    const int rc = sqlite3_step(m_begin.get());
    if (rc != SQLITE_DONE)
        return nsfsql::statusFromSqlite(rc);
    m_batchOpen = true;
    m_batchLost = LNNOERROR;
    return LNNOERROR;
}

LNSTATUS NsfStore::commitBatch()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return m_batchOpen ? LNERR_NOT_OPEN : LNNOERROR;
    return commitBatchLocked();
}

LNSTATUS NsfStore::commitBatchLocked()
{
    if (!m_batchOpen)
        return LNNOERROR;
    m_batchOpen = false;
    if (sqlite3_get_autocommit(m_db.get()))
        return m_batchLost != LNNOERROR ? m_batchLost : LNERR_IO; // ended by a failure
    int rc = SQLITE_OK;
    {
        nsfsql::StmtScope scope(m_commit.get());
        rc = sqlite3_step(m_commit.get());
    }
    if (rc == SQLITE_DONE)
        return LNNOERROR;
    if (!sqlite3_get_autocommit(m_db.get())) {
        nsfsql::StmtScope scope(m_rollback.get());
        (void)sqlite3_step(m_rollback.get());
    }
    return nsfsql::statusFromSqlite(rc);
}

bool NsfStore::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_db);
}

LNSTATUS NsfStore::checkValueSize(std::int64_t bytes) const
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    return bytes > m_maxValueBytes ? LNERR_TOO_LARGE : LNNOERROR;
}

int NsfStore::run(sqlite3_stmt *stmt)
{
    nsfsql::StmtScope scope(stmt);
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

LNSTATUS NsfStore::saveNote(NsfPendingNote &note, std::int64_t folderId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    const LNSTATUS status = saveNoteLocked(note, folderId);
    // Some failures end the whole transaction, not just this note's savepoint: then the
    // batch's earlier notes are gone too, and its commit must say so.
    if (status != LNNOERROR && m_batchOpen && m_batchLost == LNNOERROR &&
        sqlite3_get_autocommit(m_db.get()))
        m_batchLost = status;
    return status;
}

LNSTATUS NsfStore::saveNoteLocked(NsfPendingNote &note, std::int64_t folderId)
{
    nsfsql::Transaction transaction = this->transaction();
    int rc = transaction.begin();
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);

    const bool isNew = note.id == 0;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::int64_t noteId = note.id;
    // Where the memo came from is written with it, in its own row, so a memo is never
    // without its record, nor a record without its memo.
    const NsfSourceRecord *source =
        isNew && folderId > 0 && m_runId > 0 && note.source ? &*note.source : nullptr;
    if (isNew && source && source->replacesNote > 0) {
        // The memo of the file before it changed goes as this one comes: a kill leaves
        // one of the two, never both or neither.
        bool found = false;
        rc = deleteMemo(folderId, source->replacesNote, &found);
    }
    if (isNew && rc == SQLITE_OK) {
        nsfsql::StmtScope scope(m_insertNote.get());
        sqlite3_bind_int64(m_insertNote.get(), 1, now);
        if (source)
            m_provenance.bindSource(m_insertNote.get(), 2, folderId, m_runId, *source);
        rc = sqlite3_step(m_insertNote.get());
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        noteId = sqlite3_last_insert_rowid(m_db.get());
    } else if (!isNew) {
        // A note saved again is written whole again: its items and attachments are
        // all still held by the handle.
        for (sqlite3_stmt *stmt : {m_clearItems.get(), m_clearAttachments.get()}) {
            if (rc == SQLITE_OK) {
                sqlite3_bind_int64(stmt, 1, noteId);
                rc = run(stmt);
            }
        }
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(m_touchNote.get(), 1, noteId);
            sqlite3_bind_int64(m_touchNote.get(), 2, now);
            rc = run(m_touchNote.get());
        }
    }

    // Values are bound without copies: the note outlives every step below.
    sqlite3_stmt *insertItem = m_insertItem.get();
    for (std::size_t seq = 0; rc == SQLITE_OK && seq < note.items.size(); ++seq) {
        const NsfPendingItem &item = note.items[seq];
        sqlite3_bind_int64(insertItem, 1, noteId);
        sqlite3_bind_int64(insertItem, 2, std::int64_t(seq));
        bindUtf8(insertItem, 3, item.name);
        sqlite3_bind_int(insertItem, 4, item.type);
        sqlite3_bind_int64(insertItem, 5, item.flags);
        sqlite3_bind_int(insertItem, 6, item.valueCount);
        const bool large = item.value.size() >= kStreamedBlobBytes;
        if (large)
            sqlite3_bind_zeroblob64(insertItem, 7, sqlite3_uint64(item.value.size()));
        else if (item.textValue)
            bindUtf8(insertItem, 7, item.value);
        else
            bindBlob(insertItem, 7, item.value);
        rc = run(insertItem);
        if (rc == SQLITE_OK && large)
            rc = writeBlob(m_db.get(), "items", "value", sqlite3_last_insert_rowid(m_db.get()),
                           item.value);
    }
    sqlite3_stmt *insertAttachment = m_insertAttachment.get();
    for (std::size_t seq = 0; rc == SQLITE_OK && seq < note.attachments.size(); ++seq) {
        const NsfPendingAttachment &attachment = note.attachments[seq];
        const bool large = attachment.content.size() >= kStreamedBlobBytes;
        sqlite3_bind_int64(insertAttachment, 1, noteId);
        sqlite3_bind_int64(insertAttachment, 2, std::int64_t(seq));
        bindUtf8(insertAttachment, 3, attachment.name);
        sqlite3_bind_int64(insertAttachment, 4, attachment.content.size());
        if (large)
            sqlite3_bind_zeroblob64(insertAttachment, 5, sqlite3_uint64(attachment.content.size()));
        else
            bindBlob(insertAttachment, 5, attachment.content);
        rc = run(insertAttachment);
        if (rc == SQLITE_OK && large)
            rc = writeBlob(m_db.get(), "attachments", "content",
                           sqlite3_last_insert_rowid(m_db.get()), attachment.content);
    }
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    if (folderId > 0) {
        if (const LNSTATUS fault = injectedFault(FaultPoint::BeforeFiling))
            return fault;
        sqlite3_bind_int64(m_fileDocument.get(), 1, folderId);
        sqlite3_bind_int64(m_fileDocument.get(), 2, noteId);
        rc = run(m_fileDocument.get());
        if (rc == SQLITE_OK && source)
            rc = m_provenance.sourceSaved(noteId, m_runId, *source);
    }
    if (rc == SQLITE_OK)
        rc = transaction.commit();
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    note.id = noteId;
    return LNNOERROR;
}

LNSTATUS NsfStore::setTitle(const QString &title)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    const QByteArray utf8 = title.toUtf8();
    bindUtf8(m_setTitle.get(), 1, utf8);
    if (const int rc = run(m_setTitle.get()))
        return nsfsql::statusFromSqlite(rc);
    m_title = title;
    return LNNOERROR;
}

QString NsfStore::title() const
{
    std::lock_guard lock(m_mutex);
    return m_title;
}

LNSTATUS NsfStore::findFolder(const QString &name, std::int64_t *folderId, bool *isView)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    *isView = false;
    int rc = m_folders.find(name, folderId);
    if (rc == SQLITE_OK && *folderId == 0)
        rc = m_folders.findView(name, isView);
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    return *folderId != 0 || *isView ? LNNOERROR : LNERR_NOT_FOUND;
}

LNSTATUS NsfStore::createFolder(const QString &name, std::int64_t *folderId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    // Folders and views are found by one name, so a folder may not take a view's.
    for (const QString &folder : nsffolder::lineage(name)) {
        bool isView = false;
        if (const int rc = m_folders.findView(folder, &isView))
            return nsfsql::statusFromSqlite(rc);
        if (isView)
            return LNERR_INVALID_NAME;
    }
    nsfsql::Transaction transaction = this->transaction();
    int rc = transaction.begin();
    if (rc == SQLITE_OK)
        rc = m_folders.create(name, folderId);
    if (rc == SQLITE_OK)
        rc = transaction.commit();
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfStore::fileDocument(std::int64_t folderId, std::int64_t noteId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    sqlite3_bind_int64(m_fileDocument.get(), 1, folderId);
    sqlite3_bind_int64(m_fileDocument.get(), 2, noteId);
    return nsfsql::statusFromSqlite(run(m_fileDocument.get()));
}

LNSTATUS NsfStore::beginRun(const NsfRunStart &start)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    return nsfsql::statusFromSqlite(m_provenance.beginRun(start, &m_runId));
}

LNSTATUS NsfStore::endRun(const NsfRunTotals &totals)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (m_runId == 0)
        return LNERR_INVALID_ARGUMENT;
    const int rc = m_provenance.endRun(m_runId, QDateTime::currentDateTime(), totals);
    m_runId = 0;
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfStore::recordProblem(NsfProblemKind kind, const QByteArray &path, const QString &reason)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (m_runId == 0)
        return LNERR_INVALID_ARGUMENT;
    nsfsql::Transaction transaction = this->transaction();
    int rc = transaction.begin();
    if (rc == SQLITE_OK)
        rc = m_provenance.addProblem(m_runId, kind, path, reason);
    if (rc == SQLITE_OK)
        rc = transaction.commit();
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfStore::clearProblems(const QByteArray &path)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (m_runId == 0)
        return LNERR_INVALID_ARGUMENT;
    return nsfsql::statusFromSqlite(m_provenance.clearOpenProblems(m_runId, path));
}

LNSTATUS NsfStore::recordFolderSource(std::int64_t folderId, const QByteArray &sourceDir)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (m_runId == 0)
        return LNERR_INVALID_ARGUMENT;
    return nsfsql::statusFromSqlite(m_provenance.addFolderSource(folderId, sourceDir, m_runId));
}

LNSTATUS NsfStore::storedMemos(std::int64_t folderId, std::vector<NsfStoredMemo> *memos)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    return nsfsql::statusFromSqlite(m_provenance.storedMemos(folderId, memos));
}

int NsfStore::deleteMemo(std::int64_t folderId, std::int64_t noteId, bool *found)
{
    sqlite3_bind_int64(m_deleteMemo.get(), 1, noteId);
    sqlite3_bind_int64(m_deleteMemo.get(), 2, folderId);
    int rc = run(m_deleteMemo.get());
    *found = rc == SQLITE_OK && sqlite3_changes(m_db.get()) > 0;
    if (!*found)
        return rc;
    for (sqlite3_stmt *stmt : {m_clearItems.get(), m_clearAttachments.get(), m_unfileNote.get()}) {
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(stmt, 1, noteId);
            rc = run(stmt);
        }
    }
    return rc;
}

LNSTATUS NsfStore::removeMemo(std::int64_t folderId, std::int64_t noteId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    nsfsql::Transaction transaction = this->transaction();
    int rc = transaction.begin();
    bool found = false;
    if (rc == SQLITE_OK)
        rc = deleteMemo(folderId, noteId, &found);
    if (rc == SQLITE_OK && !found)
        return LNERR_NOT_FOUND; // the transaction rolls back, having changed nothing
    if (rc == SQLITE_OK)
        rc = transaction.commit();
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfStore::openFailureReasons(QHash<QByteArray, QString> *reasons)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    return nsfsql::statusFromSqlite(m_provenance.openFailureReasons(reasons));
}

LNSTATUS NsfStore::openFailures(QList<QByteArray> *paths)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return LNERR_NOT_OPEN;
    return nsfsql::statusFromSqlite(m_provenance.openFailures(paths));
}
