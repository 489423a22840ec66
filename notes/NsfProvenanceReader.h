#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfNoteContent.h"
#include "notes/NsfSqlite_p.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/// @short Read-only access to where the memos of a database came from: its runs, the
/// source folder of each folder, the source record of each memo, the open failures, and
/// what a memo holds.
///
/// The file is opened as NsfInspect opens it (nothing is written, not even beside it).
/// A file of the first schema has none of these records: hasProvenance() is false and
/// every list reads empty. Statements are prepared once; one reader is used by one
/// thread at a time.
class NsfProvenanceReader {
public:
    struct Run {
        std::int64_t id = 0;
        QString started; ///< ISO 8601 with offset
        /// None: killed, or still writing; its counts are then those of the memos and
        /// problems it stored (present stays 0: finding a memo writes nothing).
        std::optional<QString> ended;
        QByteArray sourceRoot; ///< the file system's bytes
        QString mode;          ///< "text" or "html", maybe " retry" after it
        std::int64_t saved = 0, present = 0, failed = 0, skipped = 0, warnings = 0;
        bool stopped = false;
    };
    struct FolderSource {
        std::int64_t folderId = 0;
        QString folderName;   ///< the Notes folder's full name
        QByteArray sourceDir; ///< relative to the source root, "" for the root
        std::int64_t runId = 0;
    };
    struct Source {
        std::int64_t noteId = 0;
        std::int64_t folderId = 0;
        std::int64_t runId = 0;
        QByteArray path; ///< relative to the source root
        std::int64_t size = 0;
        std::int64_t mtimeMs = 0;
        QByteArray sha256; ///< 32 bytes
        QByteArray messageId;
    };
    struct Problem {
        std::int64_t id = 0;
        std::int64_t runId = 0;
        QString kind; ///< "failed", "skipped" or "warning"
        QByteArray path;
        QString reason;
        std::int64_t noteId = 0;    ///< 0: none
        std::int64_t clearedBy = 0; ///< 0: still open
    };

    NsfProvenanceReader() = default;
    NsfProvenanceReader(const NsfProvenanceReader &) = delete;
    NsfProvenanceReader &operator=(const NsfProvenanceReader &) = delete;

    /// Opens a database of ours for reading. LNERR_NOT_A_DATABASE, LNERR_FILE_NOT_FOUND,
    /// LNERR_NEWER_SCHEMA ... as openForReading says.
    [[nodiscard]] LNSTATUS open(const QString &path);
    /// Reads on an open connection that the caller keeps (the inspector's).
    [[nodiscard]] LNSTATUS attach(sqlite3 *db);

    /// The schema version of the file (1 has no provenance tables).
    int schemaVersion() const { return m_version; }
    /// True when the file has the provenance tables and at least one run wrote them;
    /// false for a file made before memos recorded their source.
    bool hasProvenance() const { return m_hasProvenance; }

    /// Starts and ends one read transaction, so that every list describes one moment
    /// even while a writer goes on.
    [[nodiscard]] LNSTATUS beginRead();
    void endRead();

    /// Every run, by id.
    [[nodiscard]] LNSTATUS runs(QList<Run> *out);
    /// Every folder's recorded source folders, by source folder then folder id.
    [[nodiscard]] LNSTATUS folderSources(QList<FolderSource> *out);
    /// The source records of the memos filed in a folder (a record whose memo is no
    /// longer in that folder is left out), by note id.
    [[nodiscard]] LNSTATUS sourcesOfFolder(std::int64_t folderId, QList<Source> *out);
    /// Every source record, by note id.
    [[nodiscard]] LNSTATUS sources(QList<Source> *out);
    /// The ids of the documents filed in a folder, ascending.
    [[nodiscard]] LNSTATUS documentsOfFolder(std::int64_t folderId, QList<std::int64_t> *out);
    /// Failures and skips not cleared by a later run, by id.
    [[nodiscard]] LNSTATUS openProblems(QList<Problem> *out);
    /// Every problem of every run, warnings and cleared ones included, by id.
    [[nodiscard]] LNSTATUS problems(QList<Problem> *out);
    /// The items and attachments of a note in their order, with their stored values.
    [[nodiscard]] LNSTATUS contentOf(std::int64_t noteId, NsfNoteContent *out);

private:
    LNSTATUS prepareAll();
    LNSTATUS readProblems(sqlite3_stmt *stmt, QList<Problem> *out);
    LNSTATUS readSources(sqlite3_stmt *stmt, QList<Source> *out);

    nsfsql::DbHandle m_owned;
    sqlite3 *m_db = nullptr;
    std::optional<nsfsql::Transaction> m_read; ///< between beginRead() and endRead()
    int m_version = 0;
    bool m_hasProvenance = false;
    nsfsql::StmtHandle m_runs, m_folderSources, m_sourcesOfFolder, m_sources, m_documents,
        m_openProblems, m_problems, m_items, m_attachments;
};
