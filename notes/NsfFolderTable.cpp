/*
 * Looks up folders and views by exact name and creates missing folder chains through three
 * statements that prepare() must have set up first. create() goes through find() for each level,
 * and ids travel back through pointers while the return value carries the SQLite code.
 */
#include "notes/NsfFolderTable_p.h"

#include "notes/NsfFolderName_p.h"

#include <sqlite3.h>

int NsfFolderTable::prepare(sqlite3 *db)
{
    int rc = SQLITE_OK;
    m_find = nsfsql::prepare(db, "SELECT id FROM folders WHERE name = ?1", &rc);
    // Each step runs only after the one before succeeded, so `rc` keeps the first error.
    if (rc == SQLITE_OK)
        m_findView =
            nsfsql::prepare(db, "SELECT 1 FROM design WHERE kind = 'view' AND name = ?1", &rc);
    if (rc == SQLITE_OK)
        m_insert =
            nsfsql::prepare(db, "INSERT INTO folders (name, parent_id) VALUES (?1, ?2)", &rc);
    return rc;
}

int NsfFolderTable::find(const QString &name, std::int64_t *id)
{
    const QByteArray utf8 = name.toUtf8();
    nsfsql::StmtScope scope(m_find.get());
    // SQLITE_STATIC makes SQLite use the bytes in place: `utf8` must outlive the step.
    sqlite3_bind_text(m_find.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_find.get());
    *id = rc == SQLITE_ROW ? sqlite3_column_int64(m_find.get(), 0) : 0;
    // No row is a normal answer, told by id 0, not an error.
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int NsfFolderTable::findView(const QString &name, bool *found)
{
    const QByteArray utf8 = name.toUtf8();
    nsfsql::StmtScope scope(m_findView.get());
    sqlite3_bind_text(m_findView.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_findView.get());
    *found = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int NsfFolderTable::create(const QString &name, std::int64_t *id)
{
    std::int64_t parent = 0;
    // Outermost first, so the parent's id is known: with "A" stored as 4, "A\B" is inserted with
    // parent 4.
    for (const QString &folder : nsffolder::lineage(name)) {
        std::int64_t existing = 0;
        if (const int rc = find(folder, &existing))
            return rc;
        if (existing == 0) {
            const QByteArray utf8 = folder.toUtf8();
            nsfsql::StmtScope scope(m_insert.get());
            sqlite3_bind_text(m_insert.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
            if (parent != 0)
                sqlite3_bind_int64(m_insert.get(), 2, parent);
            const int rc = sqlite3_step(m_insert.get());
            if (rc != SQLITE_DONE)
                return rc;
            // Read at once, as the next insert on this connection would change it.
            existing = sqlite3_last_insert_rowid(sqlite3_db_handle(m_insert.get()));
        }
        parent = existing;
    }
    *id = parent;
    return SQLITE_OK;
}
