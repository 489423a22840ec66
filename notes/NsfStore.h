#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfFolderTable.h"
#include "notes/NsfSqlite.h"

#include <QString>

#include <cstdint>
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

    /// Checks the file read-only first (ours, not newer, writable), then opens it
    /// for writing. Opening an open store does nothing.
    LNSTATUS open();
    /// Closes the connection; every handle on the store sees it closed. A file closed
    /// by its last user is left as one self-contained file, with no log beside it.
    void close();
    bool isOpen() const;

    /// Whether a value of that many bytes fits one row: LNNOERROR, LNERR_TOO_LARGE or
    /// LNERR_NOT_OPEN.
    LNSTATUS checkValueSize(std::int64_t bytes) const;

    /// Writes a document whole, in one transaction: a new row the first time, a
    /// replacement of its items and attachments afterwards.
    LNSTATUS saveNote(NsfPendingNote &note);
    LNSTATUS setTitle(const QString &title);
    QString title() const;

    /// Finds a folder (`*folderId` > 0) or a view of the design (`*folderId` 0,
    /// `*isView` true); LNERR_NOT_FOUND when neither exists.
    LNSTATUS findFolder(const QString &name, std::int64_t *folderId, bool *isView);
    /// Creates a folder and the folders it nests in; an existing folder is returned.
    /// LNERR_INVALID_NAME when the name or one it nests in is a view's.
    LNSTATUS createFolder(const QString &name, std::int64_t *folderId);
    /// Lists a saved document in a folder; listing it again changes nothing.
    LNSTATUS fileDocument(std::int64_t folderId, std::int64_t noteId);

private:
    LNSTATUS openLocked();
    void closeLocked();
    LNSTATUS prepareStatements();
    /// Runs one cached statement that returns no row.
    int run(sqlite3_stmt *stmt);

    QString m_path;
    mutable std::mutex m_mutex;
    nsfsql::DbHandle m_db;
    QString m_title;
    std::int64_t m_maxValueBytes = 0;

    NsfFolderTable m_folders;
    nsfsql::StmtHandle m_begin, m_commit, m_rollback;
    nsfsql::StmtHandle m_insertNote, m_touchNote, m_clearItems, m_clearAttachments;
    nsfsql::StmtHandle m_insertItem, m_insertAttachment, m_fileDocument, m_setTitle;
};
