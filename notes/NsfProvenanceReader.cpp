/*
 * Answers questions about stored runs, sources, problems and note contents with prepared SELECTs
 * on one SQLite connection. open() makes a connection the reader owns and hands it to attach(),
 * which also takes a caller's; attach() reads the schema version and prepares the provenance
 * statements if the file is new enough to have their tables. The list methods clear their output
 * first and append one entry per row, so after a failed read it may hold the rows that came before
 * the failure. Callers that need several lists to agree read them between beginRead() and
 * endRead().
 */
#include "notes/NsfProvenanceReader.h"

#include "notes/NsfFiles_p.h"
#include "notes/NsfSchema_p.h"

#include <sqlite3.h>

// Text columns hold the file system's bytes as they were given: read them as bytes.
using nsfsql::columnBytes;
using nsfsql::columnText;
using nsfsql::eachRow;

LNSTATUS NsfProvenanceReader::open(const QString &path)
{
    // The old transaction works on the old connection, so it ends before that connection is
    // replaced below. With m_db null too, a failed open leaves beginRead(), documentsOfFolder()
    // and contentOf() answering LNERR_NOT_OPEN.
    m_read.reset();
    m_db = nullptr;
    nsfsql::DbHandle db;
    if (const LNSTATUS status = nsffiles::openForReading(path, &db))
        return status;
    // Ownership moves here only after a successful open; m_db then points to the same connection
    // without owning it.
    m_owned = std::move(db);
    return attach(m_owned.get());
}

LNSTATUS NsfProvenanceReader::attach(sqlite3 *db)
{
    m_read.reset();
    // Only the pointer is kept, so a caller's connection must stay open for as long as this reader
    // uses it.
    m_db = db;
    if (const int rc = nsfschema::schemaVersion(db, &m_version))
        return nsfsql::statusFromSqlite(rc);
    m_hasProvenance = false;
    // The statements below name tables an older file lacks, so preparing them would fail.
    // Returning success here keeps such a file usable: documentsOfFolder() and contentOf() prepare
    // their own statements when first called.
    if (m_version < nsfschema::kProvenanceVersion)
        return LNNOERROR;
    if (const LNSTATUS status = prepareAll())
        return status;
    int rc = SQLITE_OK;
    // Having the tables is not enough: while runs has no row, EXISTS gives 0 and hasProvenance()
    // stays false. rc tells a failed query from that answer.
    m_hasProvenance = nsfsql::queryInt(db, "SELECT EXISTS (SELECT 1 FROM runs)", 0, &rc) != 0;
    return nsfsql::statusFromSqlite(rc);
}

LNSTATUS NsfProvenanceReader::prepareAll()
{
    struct Entry {
        nsfsql::StmtHandle *stmt;
        const char *sql;
    };
    // The readers fetch columns by index, so the order in each SELECT must match them. Both source
    // queries list the same eight columns for readSources(), and both problem queries the same
    // seven for readProblems(). For a run with no end time, warnings counts notes and not rows:
    // three warnings on note 5 and one on note 8 give 2.
    const Entry entries[] = {
        // A run that never ended (killed) wrote no counts: they are taken from what it
        // left, its memos and its problems. What it found present is not recorded.
        {&m_runs,
         "SELECT r.id, r.started, r.ended, r.source_root, r.mode,"
         " CASE WHEN r.ended IS NULL THEN (SELECT count(*) FROM notes n WHERE n.source_run = r.id"
         "  AND n.source_sha256 IS NOT NULL) ELSE r.saved END, r.present,"
         " CASE WHEN r.ended IS NULL THEN (SELECT count(*) FROM problems p WHERE p.run_id = r.id"
         "  AND p.kind = 'failed') ELSE r.failed END,"
         " CASE WHEN r.ended IS NULL THEN (SELECT count(*) FROM problems p WHERE p.run_id = r.id"
         "  AND p.kind = 'skipped') ELSE r.skipped END,"
         " CASE WHEN r.ended IS NULL THEN (SELECT count(DISTINCT p.note_id) FROM problems p"
         "  WHERE p.run_id = r.id AND p.kind = 'warning') ELSE r.warnings END,"
         " r.stopped FROM runs r ORDER BY r.id"},
        {&m_folderSources,
         "SELECT s.folder_id, f.name, s.source_dir, s.run_id FROM folder_sources s"
         " JOIN folders f ON f.id = s.folder_id ORDER BY s.source_dir, s.folder_id"},
        {&m_sourcesOfFolder,
         "SELECT s.note_id, s.folder_id, s.run_id, s.path, s.size, s.mtime, s.sha256, s.message_id"
         " FROM sources s JOIN folder_documents d ON d.note_id = s.note_id AND d.folder_id = ?1"
         " JOIN notes n ON n.id = s.note_id WHERE s.folder_id = ?1 ORDER BY s.note_id"},
        {&m_sources, "SELECT note_id, folder_id, run_id, path, size, mtime, sha256, message_id"
                     " FROM sources ORDER BY note_id"},
        {&m_documents,
         "SELECT note_id FROM folder_documents WHERE folder_id = ?1 ORDER BY note_id"},
        {&m_openProblems, "SELECT id, run_id, kind, path, reason, note_id, cleared_by FROM problems"
                          " WHERE cleared_by IS NULL AND kind != 'warning' ORDER BY id"},
        {&m_problems, "SELECT id, run_id, kind, path, reason, note_id, cleared_by FROM problems"
                      " ORDER BY id"},
    };
    int rc = SQLITE_OK;
    // Stops at the first statement that cannot be prepared, leaving the later handles as they
    // were.
    for (const Entry &entry : entries) {
        *entry.stmt = nsfsql::prepare(m_db, entry.sql, &rc);
        if (!*entry.stmt)
            return nsfsql::statusFromSqlite(rc);
    }
    return LNNOERROR;
}

LNSTATUS NsfProvenanceReader::beginRead()
{
    if (!m_db)
        return LNERR_NOT_OPEN;
    // emplace destroys a transaction left by an earlier call before it makes the new one, so reads
    // do not nest.
    m_read.emplace(m_db, nsfsql::Transaction::Kind::Read);
    return nsfsql::statusFromSqlite(m_read->begin());
}

// May be called when no read was begun; it then does nothing.
void NsfProvenanceReader::endRead()
{
    // A read transaction has nothing to keep; ending it cannot lose anything.
    if (m_read)
        (void)m_read->commit();
    m_read.reset();
}

LNSTATUS NsfProvenanceReader::runs(QList<Run> *out)
{
    out->clear();
    // A null statement on an open connection means a file of the first schema: the list is empty
    // and the call succeeds. Without a connection it is an error. The other provenance lists make
    // the same distinction.
    if (!m_runs)
        return m_db ? LNNOERROR : LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_runs.get());
    return nsfsql::statusFromSqlite(eachRow(m_runs.get(), [out](sqlite3_stmt *s) {
        Run run;
        run.id = sqlite3_column_int64(s, 0);
        run.started = columnText(s, 1);
        // A NULL end time leaves the optional empty, which is how callers recognise a run that has
        // not ended.
        if (sqlite3_column_type(s, 2) != SQLITE_NULL)
            run.ended = columnText(s, 2);
        run.sourceRoot = columnBytes(s, 3);
        run.mode = columnText(s, 4);
        run.saved = sqlite3_column_int64(s, 5);
        run.present = sqlite3_column_int64(s, 6);
        run.failed = sqlite3_column_int64(s, 7);
        run.skipped = sqlite3_column_int64(s, 8);
        run.warnings = sqlite3_column_int64(s, 9);
        run.stopped = sqlite3_column_int64(s, 10) != 0;
        out->append(run);
    }));
}

LNSTATUS NsfProvenanceReader::folderSources(QList<FolderSource> *out)
{
    out->clear();
    if (!m_folderSources)
        return m_db ? LNNOERROR : LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_folderSources.get());
    return nsfsql::statusFromSqlite(eachRow(m_folderSources.get(), [out](sqlite3_stmt *s) {
        out->append({sqlite3_column_int64(s, 0), columnText(s, 1), columnBytes(s, 2),
                     sqlite3_column_int64(s, 3)});
    }));
}

// Shared by sources() and sourcesOfFolder(); the caller clears the list, binds the parameters and
// holds the statement's scope.
LNSTATUS NsfProvenanceReader::readSources(sqlite3_stmt *stmt, QList<Source> *out)
{
    return nsfsql::statusFromSqlite(eachRow(stmt, [out](sqlite3_stmt *s) {
        Source source;
        source.noteId = sqlite3_column_int64(s, 0);
        source.folderId = sqlite3_column_int64(s, 1);
        source.runId = sqlite3_column_int64(s, 2);
        source.path = columnBytes(s, 3);
        source.size = sqlite3_column_int64(s, 4);
        source.mtimeMs = sqlite3_column_int64(s, 5);
        source.sha256 = columnBytes(s, 6);
        source.messageId = columnBytes(s, 7);
        out->append(source);
    }));
}

LNSTATUS NsfProvenanceReader::sourcesOfFolder(std::int64_t folderId, QList<Source> *out)
{
    out->clear();
    if (!m_sourcesOfFolder)
        return m_db ? LNNOERROR : LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_sourcesOfFolder.get());
    // The query uses ?1 twice, so one bind sets both the folder in the record and the folder the
    // memo is filed in. A memo recorded for folder 3 but now filed only in folder 4 is listed for
    // neither.
    sqlite3_bind_int64(m_sourcesOfFolder.get(), 1, folderId);
    return readSources(m_sourcesOfFolder.get(), out);
}

LNSTATUS NsfProvenanceReader::sources(QList<Source> *out)
{
    out->clear();
    if (!m_sources)
        return m_db ? LNNOERROR : LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_sources.get());
    return readSources(m_sources.get(), out);
}

LNSTATUS NsfProvenanceReader::documentsOfFolder(std::int64_t folderId, QList<std::int64_t> *out)
{
    out->clear();
    // Tests the connection and not the statement, because here a null statement only means it has
    // yet to be prepared.
    if (!m_db)
        return LNERR_NOT_OPEN;
    if (!m_documents) {
        // A file of the first schema: the statement is made on demand.
        int rc = SQLITE_OK;
        m_documents = nsfsql::prepare(
            m_db, "SELECT note_id FROM folder_documents WHERE folder_id = ?1 ORDER BY note_id",
            &rc);
        if (!m_documents)
            return nsfsql::statusFromSqlite(rc);
    }
    nsfsql::StmtScope scope(m_documents.get());
    sqlite3_bind_int64(m_documents.get(), 1, folderId);
    return nsfsql::statusFromSqlite(eachRow(
        m_documents.get(), [out](sqlite3_stmt *s) { out->append(sqlite3_column_int64(s, 0)); }));
}

// SQLite reads a NULL integer column as 0, so a problem without a note gets noteId 0 and an open
// one clearedBy 0.
LNSTATUS NsfProvenanceReader::readProblems(sqlite3_stmt *stmt, QList<Problem> *out)
{
    return nsfsql::statusFromSqlite(eachRow(stmt, [out](sqlite3_stmt *s) {
        Problem problem;
        problem.id = sqlite3_column_int64(s, 0);
        problem.runId = sqlite3_column_int64(s, 1);
        problem.kind = columnText(s, 2);
        problem.path = columnBytes(s, 3);
        problem.reason = columnText(s, 4);
        problem.noteId = sqlite3_column_int64(s, 5);
        problem.clearedBy = sqlite3_column_int64(s, 6);
        out->append(problem);
    }));
}

LNSTATUS NsfProvenanceReader::openProblems(QList<Problem> *out)
{
    out->clear();
    if (!m_openProblems)
        return m_db ? LNNOERROR : LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_openProblems.get());
    return readProblems(m_openProblems.get(), out);
}

LNSTATUS NsfProvenanceReader::problems(QList<Problem> *out)
{
    out->clear();
    if (!m_problems)
        return m_db ? LNNOERROR : LNERR_NOT_OPEN;
    nsfsql::StmtScope scope(m_problems.get());
    return readProblems(m_problems.get(), out);
}

// A note id with no rows leaves the content empty, so the result alone does not show whether the
// note exists.
LNSTATUS NsfProvenanceReader::contentOf(std::int64_t noteId, NsfNoteContent *out)
{
    *out = NsfNoteContent();
    if (!m_db)
        return LNERR_NOT_OPEN;
    // Made on demand: a file of the first schema has these tables too.
    int rc = SQLITE_OK;
    if (!m_items)
        m_items = nsfsql::prepare(
            m_db,
            "SELECT name, type, value_count, value FROM items WHERE note_id = ?1 ORDER BY seq",
            &rc);
    // Skipped when the items statement failed, so that rc still holds that first error for the
    // return below.
    if (m_items && !m_attachments)
        m_attachments = nsfsql::prepare(
            m_db, "SELECT name, content FROM attachments WHERE note_id = ?1 ORDER BY seq", &rc);
    if (!m_items || !m_attachments)
        return nsfsql::statusFromSqlite(rc);
    {
        // The inner block ends the items statement's scope before the attachments are read.
        nsfsql::StmtScope scope(m_items.get());
        sqlite3_bind_int64(m_items.get(), 1, noteId);
        rc = eachRow(m_items.get(), [out](sqlite3_stmt *s) {
            // The value is taken as raw bytes with its count beside it, since Item::values() needs
            // both to decode a list.
            out->items.push_back({columnText(s, 0), LNITEMTYPE(sqlite3_column_int(s, 1)),
                                  sqlite3_column_int(s, 2), columnBytes(s, 3)});
        });
    }
    // Attachments are not read after a failed items read, so its error is the one returned.
    if (rc != SQLITE_OK)
        return nsfsql::statusFromSqlite(rc);
    nsfsql::StmtScope scope(m_attachments.get());
    sqlite3_bind_int64(m_attachments.get(), 1, noteId);
    return nsfsql::statusFromSqlite(eachRow(m_attachments.get(), [out](sqlite3_stmt *s) {
        out->attachments.push_back({columnText(s, 0), columnBytes(s, 1)});
    }));
}
