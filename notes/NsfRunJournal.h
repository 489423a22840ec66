#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfProvenance.h"

#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class LNDatabase;
class LNViewFolder;
class NsfStore;

/// @short What a conversion run records in the database it writes: itself, the source
/// folder of each folder, its failures; and what earlier runs stored there, so a run
/// into the same file stores each message once.
///
/// The memos' own source records travel with them (LNDocument::SetSource) and are
/// written in the memo's transaction.
class NsfRunJournal {
public:
    /// On an open database; the journal shares its file.
    explicit NsfRunJournal(const LNDatabase &database);

    [[nodiscard]] LNSTATUS Begin(const NsfRunStart &start);
    [[nodiscard]] LNSTATUS End(const NsfRunTotals &totals);
    /// A failure or skip is open until a later run stores the file.
    [[nodiscard]] LNSTATUS RecordProblem(NsfProblemKind kind, const QByteArray &path,
                                         const QString &reason);
    /// The file is stored already (by an earlier run): its open failures are cleared.
    [[nodiscard]] LNSTATUS RecordPresent(const QByteArray &path);
    [[nodiscard]] LNSTATUS RecordFolderSource(const LNViewFolder &folder,
                                              const QByteArray &sourceDir);
    /// The folder's memos that have a source record, by note id.
    [[nodiscard]] LNSTATUS StoredMemos(const LNViewFolder &folder,
                                       std::vector<NsfStoredMemo> *memos) const;
    /// Takes a memo that an earlier run made in this folder out of the database: one
    /// whose file now holds bytes another memo of it stores (see NsfStore::removeMemo).
    [[nodiscard]] LNSTATUS RemoveMemo(const LNViewFolder &folder, std::int64_t noteId);
    /// Paths of the files whose last attempt failed or was skipped.
    [[nodiscard]] LNSTATUS OpenFailures(QList<QByteArray> *paths) const;
    /// The files whose last attempt failed, with the reason it failed for.
    [[nodiscard]] LNSTATUS OpenFailureReasons(QHash<QByteArray, QString> *reasons) const;

private:
    static std::int64_t folderId(const LNViewFolder &folder);
    std::shared_ptr<NsfStore> m_store;
};
