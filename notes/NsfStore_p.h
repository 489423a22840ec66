#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfCheckpointer_p.h"
#include "notes/NsfFolderTable_p.h"
#include "notes/NsfProvenanceTable_p.h"
#include "notes/NsfSqlite_p.h"
#include "notes/NsfWriterLock_p.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

struct NsfPendingNote;

/// @short One database file opened for writing: the connection, its cached statements
/// and the writes the LN classes make. Shared by every handle on that file.
///
/// Every public call takes the store's lock, so handles may be used from more than
/// one thread, one call at a time.
class NsfStore {
public:
    explicit NsfStore(QString path);
    ~NsfStore();
    NsfStore(const NsfStore &) = delete;
    NsfStore &operator=(const NsfStore &) = delete;

    const QString &path() const { return m_path; }

    /// Checks the file read-only first (ours, not newer, its schema exactly ours, whole
    /// as read through its log, writable), then opens it for writing. Opening an open store does
    /// nothing. LNERR_IN_USE when another writer holds the file (see NsfWriterLock); a journal left
    /// by a writer that died mid-write is rolled back first (wasRecovered()).
    [[nodiscard]] LNSTATUS open();
    /// Closes the connection; every handle on the store sees it closed. The log is
    /// folded back into the file first, so a file closed by its last user is one
    /// self-contained file. A status other than LNNOERROR says that could not be done:
    /// then the saved data lives partly in the "-wal" file beside it, and the two must be
    /// kept together.
    [[nodiscard]] LNSTATUS close();
    bool isOpen() const;
    /// True when the last open() rolled back a write that a dead writer left unfinished.
    bool wasRecovered() const;

    /// Whether a value of that many bytes fits one row: LNNOERROR, LNERR_TOO_LARGE or
    /// LNERR_NOT_OPEN.
    [[nodiscard]] LNSTATUS checkValueSize(std::int64_t bytes) const;

    /// Writes a document whole, in one transaction: a new row the first time, a
    /// replacement of its items and attachments afterwards. With `folderId` > 0 the
    /// document is listed in that folder in the same transaction, so after any failure
    /// or kill it is either in the folder or not in the database at all.
    [[nodiscard]] LNSTATUS saveNote(NsfPendingNote &note, std::int64_t folderId = 0);
    [[nodiscard]] LNSTATUS setTitle(const QString &title);
    QString title() const;

    /// Opens a batch: the writes that follow share one transaction, committed by
    /// commitBatch() (or close()), so a run of small memos pays for one commit instead of
    /// one each. Each write stays whole on its own: one that fails is undone alone.
    /// Until the commit nothing of the batch is in the file: a caller reports a write
    /// of a batch as saved only once commitBatch() has returned LNNOERROR. Opening an
    /// open batch does nothing.
    [[nodiscard]] LNSTATUS beginBatch();
    /// Commits the open batch; LNNOERROR when none is open. Any other status says
    /// nothing of the batch was kept: it is rolled back (or a failure inside it, a full
    /// disk say, had ended it already).
    [[nodiscard]] LNSTATUS commitBatch();

    /// Finds a folder (`*folderId` > 0) or a view of the design (`*folderId` 0,
    /// `*isView` true); LNERR_NOT_FOUND when neither exists.
    [[nodiscard]] LNSTATUS findFolder(const QString &name, std::int64_t *folderId, bool *isView);
    /// Creates a folder and the folders it nests in; an existing folder is returned.
    /// LNERR_INVALID_NAME when the name or one it nests in is a view's.
    [[nodiscard]] LNSTATUS createFolder(const QString &name, std::int64_t *folderId);
    /// Lists a saved document in a folder; listing it again changes nothing.
    [[nodiscard]] LNSTATUS fileDocument(std::int64_t folderId, std::int64_t noteId);

    /// The provenance of the runs that write into the file. A run begun here is the one
    /// every memo saved with a source record and every problem recorded belongs to,
    /// until endRun().
    [[nodiscard]] LNSTATUS beginRun(const NsfRunStart &start);
    [[nodiscard]] LNSTATUS endRun(const NsfRunTotals &totals);
    [[nodiscard]] LNSTATUS recordProblem(NsfProblemKind kind, const QByteArray &path,
                                         const QString &reason);
    /// A file found stored already: its open failures are cleared by this run.
    [[nodiscard]] LNSTATUS clearProblems(const QByteArray &path);
    [[nodiscard]] LNSTATUS recordFolderSource(std::int64_t folderId, const QByteArray &sourceDir);
    [[nodiscard]] LNSTATUS storedMemos(std::int64_t folderId, std::vector<NsfStoredMemo> *memos);
    /// Takes out of the database, in one transaction, a memo made from a message file
    /// (one with a source record) filed in that folder: its items, attachments and
    /// folder entries go with it. LNERR_NOT_FOUND when there is no such memo.
    [[nodiscard]] LNSTATUS removeMemo(std::int64_t folderId, std::int64_t noteId);
    [[nodiscard]] LNSTATUS openFailures(QList<QByteArray> *paths);
    [[nodiscard]] LNSTATUS openFailureReasons(QHash<QByteArray, QString> *reasons);

    /// Where a fault can be injected into a write, for tests of what a failure or a
    /// kill at that moment leaves behind.
    enum class FaultPoint {
        BeforeFiling, ///< in saveNote with a folder: the document is written, not yet filed
    };
    /// Called at each FaultPoint; a status other than LNNOERROR fails the write there
    /// (the hook may also end the process). Process-wide; empty by default.
    using FaultHook = std::function<LNSTATUS(FaultPoint)>;
    static void setFaultHook(FaultHook hook);

private:
    [[nodiscard]] LNSTATUS openLocked();
    [[nodiscard]] LNSTATUS closeLocked();
    /// The checks made before the file is opened for writing; nothing is left beside it
    /// when they fail.
    [[nodiscard]] LNSTATUS checkReadOnly();
    [[nodiscard]] LNSTATUS prepareStatements();
    [[nodiscard]] nsfsql::Transaction transaction();
    [[nodiscard]] LNSTATUS saveNoteLocked(NsfPendingNote &note, std::int64_t folderId);
    [[nodiscard]] LNSTATUS commitBatchLocked();
    /// Runs one cached statement that returns no row.
    [[nodiscard]] int run(sqlite3_stmt *stmt);
    /// The removal of removeMemo, inside the caller's transaction.
    [[nodiscard]] int deleteMemo(std::int64_t folderId, std::int64_t noteId, bool *found);

    QString m_path;
    mutable std::mutex m_mutex;
    nsfsql::DbHandle m_db;
    QString m_title;
    std::int64_t m_maxValueBytes = 0;
    bool m_recovered = false;
    NsfWriterLock m_writerLock;
    NsfCheckpointer m_checkpointer;

    NsfFolderTable m_folders;
    NsfProvenanceTable m_provenance;
    std::int64_t m_runId = 0;
    bool m_batchOpen = false;
    /// The failure that ended the open batch before its commit; LNNOERROR while it lives.
    LNSTATUS m_batchLost = LNNOERROR;
    nsfsql::StmtHandle m_begin, m_commit, m_rollback, m_savepoint, m_release, m_rollbackTo;
    nsfsql::StmtHandle m_insertNote, m_touchNote, m_clearItems, m_clearAttachments;
    nsfsql::StmtHandle m_insertItem, m_insertAttachment, m_fileDocument, m_setTitle;
    nsfsql::StmtHandle m_deleteMemo, m_unfileNote;
};
