/*
 * Passes a conversion run's records, and questions about earlier runs, to the store shared with an
 * open database. Without a store the calls return LNERR_NOT_OPEN, and those that take a folder
 * first turn it into an id and refuse it with LNERR_INVALID_ARGUMENT if it has none.
 */
#include "notes/NsfRunJournal.h"

#include "notes/LNDatabase.h"
#include "notes/LNNote.h"
#include "notes/NsfPendingNote_p.h"
#include "notes/NsfStore_p.h"

// Takes its own share of the store, which therefore lives at least as long as the journal. A
// journal made while the database has no store never gains one.
NsfRunJournal::NsfRunJournal(const LNDatabase &database) : m_store(database.m_store) {}

// Returns 0 for an object without a note or whose note is not a folder; callers treat 0 as an
// invalid argument.
std::int64_t NsfRunJournal::folderId(const LNViewFolder &folder)
{
    return folder.m_note && folder.m_note->kind == NsfPendingNote::Kind::Folder ? folder.m_note->id
                                                                                : 0;
}

LNSTATUS NsfRunJournal::Begin(const NsfRunStart &start)
{
    return m_store ? m_store->beginRun(start) : LNERR_NOT_OPEN;
}

LNSTATUS NsfRunJournal::End(const NsfRunTotals &totals)
{
    return m_store ? m_store->endRun(totals) : LNERR_NOT_OPEN;
}

LNSTATUS NsfRunJournal::RecordProblem(NsfProblemKind kind, const QByteArray &path,
                                      const QString &reason)
{
    return m_store ? m_store->recordProblem(kind, path, reason) : LNERR_NOT_OPEN;
}

// Adds no row for the file itself; it only closes the failures and skips still open for this path.
LNSTATUS NsfRunJournal::RecordPresent(const QByteArray &path)
{
    return m_store ? m_store->clearProblems(path) : LNERR_NOT_OPEN;
}

LNSTATUS NsfRunJournal::RecordFolderSource(const LNViewFolder &folder, const QByteArray &sourceDir)
{
    const std::int64_t id = folderId(folder);
    if (id == 0)
        return LNERR_INVALID_ARGUMENT;
    return m_store ? m_store->recordFolderSource(id, sourceDir) : LNERR_NOT_OPEN;
}

// The list is emptied before the checks, so a refused call cannot leave a previous folder's memos
// in it.
LNSTATUS NsfRunJournal::StoredMemos(const LNViewFolder &folder,
                                    std::vector<NsfStoredMemo> *memos) const
{
    memos->clear();
    const std::int64_t id = folderId(folder);
    if (id == 0)
        return LNERR_INVALID_ARGUMENT;
    return m_store ? m_store->storedMemos(id, memos) : LNERR_NOT_OPEN;
}

// The folder is checked before the store, so a bad folder gives LNERR_INVALID_ARGUMENT even when
// no database is open.
LNSTATUS NsfRunJournal::RemoveMemo(const LNViewFolder &folder, std::int64_t noteId)
{
    const std::int64_t id = folderId(folder);
    if (id == 0)
        return LNERR_INVALID_ARGUMENT;
    return m_store ? m_store->removeMemo(id, noteId) : LNERR_NOT_OPEN;
}

LNSTATUS NsfRunJournal::OpenFailureReasons(QHash<QByteArray, QString> *reasons) const
{
    reasons->clear();
    return m_store ? m_store->openFailureReasons(reasons) : LNERR_NOT_OPEN;
}

LNSTATUS NsfRunJournal::OpenFailures(QList<QByteArray> *paths) const
{
    paths->clear();
    return m_store ? m_store->openFailures(paths) : LNERR_NOT_OPEN;
}
