/*
 * Records in SQLite where memos came from: conversion runs, the source folders they filed, and the
 * failures, skips and warnings they met. prepare() must succeed first, since the other instance
 * methods bind and step the statements it made. beginRun() yields the run id that later writes
 * carry, and endRun() fills in that run's totals. Problem rows are not deleted here: clearing
 * stamps them with the run that settled them, and a flag shared by these methods lets a save skip
 * that UPDATE while nothing can be open.
 */
#include "notes/NsfProvenanceTable_p.h"

#include <sqlite3.h>

// These names are stored in problems.kind and compared as literals in the SQL of prepare(), so a
// spelling can only change together with that SQL and the rows already stored.
const char *nsfProblemKindName(NsfProblemKind kind)
{
    switch (kind) {
    case NsfProblemKind::Failed:
        return "failed";
    case NsfProblemKind::Skipped:
        return "skipped";
    case NsfProblemKind::Warning:
        break;
    }
    return "warning";
}

namespace {

// The length is passed explicitly, so bytes that are not valid UTF-8 are stored as they are.
// SQLITE_TRANSIENT makes SQLite copy them during the call, which bindText() needs because its
// UTF-8 array is a temporary.
void bindBytes(sqlite3_stmt *stmt, int index, const QByteArray &bytes)
{
    sqlite3_bind_text64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
}

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    bindBytes(stmt, index, text.toUtf8());
}

/// ISO 8601 with the offset written out, whatever time spec the moment carries.
QString isoMoment(const QDateTime &moment)
{
    // Qt::ISODate writes no offset for a plain local time, hence the conversion first: 10:00:00
    // local, two hours ahead of UTC, has offset 7200 and ends in "T10:00:00+02:00".
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

// The scope resets the statement and clears its bindings on return, so the next use starts with
// every parameter NULL.
int runDone(sqlite3_stmt *stmt)
{
    nsfsql::StmtScope scope(stmt);
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

} // namespace

// The provenance tables must exist by now, because SQLite resolves table and column names while
// preparing. The first statement that fails ends the loop, and its code is returned.
int NsfProvenanceTable::prepare(sqlite3 *db)
{
    m_db = db;
    struct Entry {
        nsfsql::StmtHandle *stmt;
        const char *sql;
    };
    const Entry entries[] = {
        {&m_insertRun, "INSERT INTO runs (started, source_root, mode) VALUES (?1, ?2, ?3)"},
        {&m_endRun, "UPDATE runs SET ended = ?2, saved = ?3, present = ?4, failed = ?5,"
                    " skipped = ?6, warnings = ?7, stopped = ?8 WHERE id = ?1"},
        {&m_insertProblem, "INSERT INTO problems (run_id, kind, path, reason, note_id)"
                           " VALUES (?1, ?2, ?3, ?4, ?5)"},
        {&m_clearProblems, "UPDATE problems SET cleared_by = ?1"
                           " WHERE path = ?2 AND cleared_by IS NULL AND kind != 'warning'"},
        {&m_insertFolderSource, "INSERT OR IGNORE INTO folder_sources (folder_id, source_dir,"
                                " run_id) VALUES (?1, ?2, ?3)"},
        // Only memos the folder still lists: one taken out of it is no longer there.
        {&m_selectMemos,
         "SELECT n.id, n.source_path, n.source_sha256, r.source_root FROM folder_documents d"
         " JOIN notes n ON n.id = d.note_id LEFT JOIN runs r ON r.id = n.source_run"
         " WHERE d.folder_id = ?1 AND n.source_folder = ?1 AND n.source_sha256 IS NOT NULL"
         " ORDER BY n.id"},
        {&m_selectOpen, "SELECT DISTINCT path FROM problems"
                        " WHERE cleared_by IS NULL AND kind != 'warning' ORDER BY path"},
        {&m_selectOpenReasons,
         "SELECT path, reason FROM problems WHERE cleared_by IS NULL AND kind = 'failed'"},
    };
    int rc = SQLITE_OK;
    for (const Entry &entry : entries) {
        *entry.stmt = nsfsql::prepare(db, entry.sql, &rc);
        if (!*entry.stmt)
            return rc;
    }
    // The fallback of 1 keeps the flag true when the query fails: a needless true costs one UPDATE
    // that finds nothing, but a wrong false would leave settled failures open.
    m_mayHaveOpenProblems =
        nsfsql::queryInt(db,
                         "SELECT EXISTS (SELECT 1 FROM problems WHERE cleared_by IS NULL"
                         " AND kind != 'warning')",
                         1, &rc) != 0;
    return rc;
}

// The id is the rowid of the connection's latest insert, so it is read before anything else is
// inserted; on failure *runId becomes 0.
int NsfProvenanceTable::beginRun(const NsfRunStart &start, std::int64_t *runId)
{
    sqlite3_stmt *stmt = m_insertRun.get();
    bindText(stmt, 1, isoMoment(start.started));
    bindBytes(stmt, 2, start.sourceRoot);
    bindText(stmt, 3, start.mode);
    const int rc = runDone(stmt);
    *runId = rc == SQLITE_OK ? sqlite3_last_insert_rowid(m_db) : 0;
    return rc;
}

// An id that matches no run still returns SQLITE_OK, since an UPDATE that changes no row is no
// error.
int NsfProvenanceTable::endRun(std::int64_t runId, const QDateTime &ended,
                               const NsfRunTotals &totals)
{
    sqlite3_stmt *stmt = m_endRun.get();
    sqlite3_bind_int64(stmt, 1, runId);
    bindText(stmt, 2, isoMoment(ended));
    sqlite3_bind_int64(stmt, 3, totals.saved);
    sqlite3_bind_int64(stmt, 4, totals.present);
    sqlite3_bind_int64(stmt, 5, totals.failed);
    sqlite3_bind_int64(stmt, 6, totals.skipped);
    sqlite3_bind_int64(stmt, 7, totals.warnings);
    sqlite3_bind_int(stmt, 8, totals.stopped ? 1 : 0);
    return runDone(stmt);
}

// With first = 3, the folder goes to parameter 3, the run to 4, the path to 5, size to 6, mtime to
// 7, the hash to 8 and the message id to 9.
void NsfProvenanceTable::bindSource(sqlite3_stmt *insert, int first, std::int64_t folderId,
                                    std::int64_t runId, const NsfSourceRecord &source)
{
    sqlite3_bind_int64(insert, first, folderId);
    sqlite3_bind_int64(insert, first + 1, runId);
    sqlite3_bind_text64(insert, first + 2, source.path.constData(),
                        sqlite3_uint64(source.path.size()), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int64(insert, first + 3, source.size);
    sqlite3_bind_int64(insert, first + 4, source.mtimeMs);
    sqlite3_bind_blob64(insert, first + 5, source.sha256.constData(),
                        sqlite3_uint64(source.sha256.size()), SQLITE_STATIC);
    // An empty message id leaves its parameter untouched, which stores NULL as long as the
    // statement's bindings were cleared after its last use.
    if (!source.messageId.isEmpty())
        sqlite3_bind_text64(insert, first + 6, source.messageId.constData(),
                            sqlite3_uint64(source.messageId.size()), SQLITE_STATIC, SQLITE_UTF8);
}

// The first write that fails stops the rest. Clearing does not touch the warnings just added,
// because its UPDATE passes over that kind.
int NsfProvenanceTable::sourceSaved(std::int64_t noteId, std::int64_t runId,
                                    const NsfSourceRecord &source)
{
    int rc = SQLITE_OK;
    for (qsizetype i = 0; rc == SQLITE_OK && i < source.warnings.size(); ++i)
        rc = addProblem(runId, NsfProblemKind::Warning, source.path, source.warnings.at(i), noteId);
    if (rc == SQLITE_OK)
        rc = clearOpenProblems(runId, source.path);
    return rc;
}

// For a failure or skip, the older open rows are cleared before the insert; in the other order the
// UPDATE would also match the new row and close it at once.
int NsfProvenanceTable::addProblem(std::int64_t runId, NsfProblemKind kind, const QByteArray &path,
                                   const QString &reason, std::int64_t noteId)
{
    // A file that fails again has one open failure, the latest, with its reason.
    int rc = kind == NsfProblemKind::Warning ? SQLITE_OK : clearOpenProblems(runId, path);
    if (rc != SQLITE_OK)
        return rc;
    // Raised before the insert, so a failed insert or a rollback by the caller can only leave the
    // flag true without need.
    if (kind != NsfProblemKind::Warning)
        m_mayHaveOpenProblems = true;
    sqlite3_stmt *stmt = m_insertProblem.get();
    sqlite3_bind_int64(stmt, 1, runId);
    sqlite3_bind_text(stmt, 2, nsfProblemKindName(kind), -1, SQLITE_STATIC);
    bindBytes(stmt, 3, path);
    bindText(stmt, 4, reason);
    if (noteId > 0)
        sqlite3_bind_int64(stmt, 5, noteId);
    else
        sqlite3_bind_null(stmt, 5);
    return runDone(stmt);
}

// Nothing here lowers the flag again, so after one failure or skip every later call runs the
// UPDATE until the next prepare().
int NsfProvenanceTable::clearOpenProblems(std::int64_t runId, const QByteArray &path)
{
    if (!m_mayHaveOpenProblems)
        return SQLITE_OK;
    sqlite3_stmt *stmt = m_clearProblems.get();
    sqlite3_bind_int64(stmt, 1, runId);
    bindBytes(stmt, 2, path);
    return runDone(stmt);
}

// A folder and source directory already paired keep their first row and its run id: the insert is
// ignored and SQLITE_OK returned.
int NsfProvenanceTable::addFolderSource(std::int64_t folderId, const QByteArray &sourceDir,
                                        std::int64_t runId)
{
    sqlite3_stmt *stmt = m_insertFolderSource.get();
    sqlite3_bind_int64(stmt, 1, folderId);
    bindBytes(stmt, 2, sourceDir);
    sqlite3_bind_int64(stmt, 3, runId);
    return runDone(stmt);
}

// If a step fails, the memos read so far stay in the list beside the error code. A memo whose run
// row is missing still appears, with an empty source root, because of the LEFT JOIN.
int NsfProvenanceTable::storedMemos(std::int64_t folderId, std::vector<NsfStoredMemo> *memos)
{
    memos->clear();
    sqlite3_stmt *stmt = m_selectMemos.get();
    nsfsql::StmtScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, folderId);
    // Copies the column, since SQLite's pointer is good only until the next step or reset.
    auto bytes = [stmt](int column) {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        memos->push_back({sqlite3_column_int64(stmt, 0), bytes(1), bytes(2), bytes(3)});
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Skips are left out, unlike in openFailures(). addProblem() keeps one open row per path, so the
// hash normally replaces nothing; if a path did occur twice, the row read last would win.
int NsfProvenanceTable::openFailureReasons(QHash<QByteArray, QString> *reasons)
{
    reasons->clear();
    sqlite3_stmt *stmt = m_selectOpenReasons.get();
    nsfsql::StmtScope scope(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        reasons->insert(
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                       sqlite3_column_bytes(stmt, 0)),
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                              sqlite3_column_bytes(stmt, 1)));
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// DISTINCT lists a path once however many open rows it has, sorted by its bytes.
int NsfProvenanceTable::openFailures(QList<QByteArray> *paths)
{
    paths->clear();
    sqlite3_stmt *stmt = m_selectOpen.get();
    nsfsql::StmtScope scope(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        paths->append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                 sqlite3_column_bytes(stmt, 0)));
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}
