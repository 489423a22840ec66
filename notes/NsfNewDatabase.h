#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfDesignSource_p.h"
#include "notes/NsfSqlite_p.h"

#include <QString>

#include <optional>
#include <vector>

/// @short Builds a new database file: the schema, its design and title, then puts it in
/// place under its final name without ever replacing an existing file.
///
/// The file is built under a hidden temporary name beside its final one and renamed
/// only when complete, so a failure or a killed process never leaves a half-made
/// database under the final name (at most a ".part" file, which the next creation in
/// that folder removes: see removeStaleParts). The file is made readable by its owner
/// only, as a mail store should be.
class NsfNewDatabase {
public:
    explicit NsfNewDatabase(QString path);
    ~NsfNewDatabase();
    NsfNewDatabase(const NsfNewDatabase &) = delete;
    NsfNewDatabase &operator=(const NsfNewDatabase &) = delete;

    /// Refuses an existing path (LNERR_FILE_EXISTS), a missing folder
    /// (LNERR_FILE_NOT_FOUND) or a read-only one (LNERR_READ_ONLY); makes the empty
    /// schema in an open transaction.
    [[nodiscard]] LNSTATUS begin();
    [[nodiscard]] LNSTATUS setTitle(const QString &title);
    /// Adds design records; folder records also become folders.
    [[nodiscard]] LNSTATUS addDesign(const std::vector<NsfDesignRecord> &records);
    /// Copies the title, design and folders of another database of ours, and with
    /// `designOnly` false its documents and their folder lists too.
    [[nodiscard]] LNSTATUS copyFrom(sqlite3 *source, bool designOnly);
    /// Commits, closes and renames the file to its final name.
    [[nodiscard]] LNSTATUS finish();

    /// Removes the ".NAME.XXXXXXXX.part" files (and their journals) that a creation of
    /// `fileName` in `folder` left when its process died: only regular files of that
    /// exact pattern, owned by this user, that no living creation holds. Returns how
    /// many were removed.
    static int removeStaleParts(const QString &folder, const QString &fileName);

private:
    void discard();

    QString m_path;
    QString m_partPath;
    nsfsql::DbHandle m_db;
    std::optional<nsfsql::Transaction> m_build; ///< declared after m_db: ends before it closes
    int m_partLock = -1; ///< held while the part file is built, so no cleaner takes it
    bool m_finished = false;
};
