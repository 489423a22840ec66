#pragma once

#include "notes/NsfProvenance.h"
#include "notes/NsfSqlite_p.h"

#include <QHash>
#include <QList>

#include <vector>

#include <cstdint>

/// @short The provenance writes of one connection, with their statements prepared once.
/// Each call runs in the caller's transaction, or alone; returns SQLite's code.
class NsfProvenanceTable {
public:
    int prepare(sqlite3 *db);

    int beginRun(const NsfRunStart &start, std::int64_t *runId);
    int endRun(std::int64_t runId, const QDateTime &ended, const NsfRunTotals &totals);
    /// Binds a memo's source columns (folder, run, path, size, mtime, sha256, message id)
    /// to seven parameters of the note's INSERT from `first` on; the caller's statement
    /// owns the scope. Copies nothing: `source` must outlive the step.
    static void bindSource(sqlite3_stmt *insert, int first, std::int64_t folderId,
                           std::int64_t runId, const NsfSourceRecord &source);
    /// After a memo with a source is saved: its warnings, and the clearing of its file's
    /// open failures.
    int sourceSaved(std::int64_t noteId, std::int64_t runId, const NsfSourceRecord &source);
    int addProblem(std::int64_t runId, NsfProblemKind kind, const QByteArray &path,
                   const QString &reason, std::int64_t noteId = 0);
    /// Failures and skips of `path` still open are cleared by `runId`.
    int clearOpenProblems(std::int64_t runId, const QByteArray &path);
    int addFolderSource(std::int64_t folderId, const QByteArray &sourceDir, std::int64_t runId);
    /// The memos of the folder that have a source record, by note id.
    int storedMemos(std::int64_t folderId, std::vector<NsfStoredMemo> *memos);
    /// The paths of every failure and skip still open.
    int openFailures(QList<QByteArray> *paths);
    /// The reason of every failure still open, by path.
    int openFailureReasons(QHash<QByteArray, QString> *reasons);

private:
    sqlite3 *m_db = nullptr;
    /// False once the file is known to hold no open failure, so that saving a memo need
    /// not look for failures of its file (one writer at a time: nobody adds one meanwhile).
    bool m_mayHaveOpenProblems = true;
    nsfsql::StmtHandle m_insertRun, m_endRun, m_insertProblem, m_clearProblems,
        m_insertFolderSource, m_selectMemos, m_selectOpen, m_selectOpenReasons;
};
