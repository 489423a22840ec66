#pragma once

#include "notes/NsfSqlite_p.h"

#include <QString>

#include <cstdint>

/// @short Finds and creates folders of one connection, with their statements prepared once.
class NsfFolderTable {
public:
    /// Prepares the statements; returns SQLite's code.
    int prepare(sqlite3 *db);

    /// The id of the folder of that exact name, or 0; returns SQLite's code.
    int find(const QString &name, std::int64_t *id);
    /// Whether the design holds a view of that name; returns SQLite's code.
    int findView(const QString &name, bool *found);
    /// Creates the folder and any missing folder it nests in; an existing folder is
    /// kept as it is. Runs in the caller's transaction; returns SQLite's code.
    int create(const QString &name, std::int64_t *id);

private:
    nsfsql::StmtHandle m_find;
    nsfsql::StmtHandle m_findView;
    nsfsql::StmtHandle m_insert;
};
