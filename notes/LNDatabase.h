#pragma once

#include "notes/LNStatus.h"
#include "notes/LNString.h"

#include <memory>

class LNDocument;
class LNViewFolder;
class NsfStore;

/// @short A handle on one database file. Copies share the same open file.
class LNDatabase {
public:
    LNDatabase();
    ~LNDatabase();
    LNDatabase(const LNDatabase &);
    LNDatabase &operator=(const LNDatabase &);

    /// Opens the file named when the handle was obtained (GetDatabase). Opening a
    /// file that is not one of ours, or of a newer schema, fails and writes nothing.
    [[nodiscard]] LNSTATUS Open();
    /// Closes the file for every copy of this handle and every note made from it;
    /// Open() opens it again. A status other than LNNOERROR says the file could not be
    /// made whole on its own: its last changes are in the "-wal" file beside it, and
    /// the two must be kept together.
    [[nodiscard]] LNSTATUS Close();
    bool IsOpen() const;
    /// True when Open() found a write that a dead writer had left unfinished and rolled
    /// it back; the file holds everything up to that writer's last commit.
    bool WasRecovered() const;

    [[nodiscard]] LNSTATUS SetTitle(const LNString &title);
    LNString GetTitle() const;
    QString GetFilePath() const;

    /// Finds the folder or view of that name ("\" nests). LNERR_NOT_FOUND when absent.
    [[nodiscard]] LNSTATUS GetViewFolder(const LNString &name, LNViewFolder *folder);
    /// Creates a folder ("\" nests under the part before the last "\"). An existing
    /// folder of that name is returned as it is.
    [[nodiscard]] LNSTATUS CreateFolder(const LNString &name, LNViewFolder *folder);
    /// Opens a batch: the saves that follow commit together at CommitBatch, one commit
    /// for many small memos. Each save stays whole (in its folder or absent), but none
    /// of a batch is in the file before CommitBatch returns LNNOERROR.
    [[nodiscard]] LNSTATUS BeginBatch();
    /// Commits the open batch (LNNOERROR when none is open); any other status: none of
    /// the batch's saves was kept.
    [[nodiscard]] LNSTATUS CommitBatch();

    /// A new, unsaved document of this database.
    [[nodiscard]] LNSTATUS CreateDocument(LNDocument *document);

private:
    friend class LNNotesSession;
    friend class NsfRunJournal;
    std::shared_ptr<NsfStore> m_store;
    QString m_path;
};
