#include "notes/NsfIntegrityCheck.h"

#include "notes/NsfSqlite.h"

#include <sqlite3.h>

namespace nsfintegrity {

LNSTATUS checkBeforeWriting(sqlite3 *reader)
{
    // quick_check reads every page, through the log, and checks each tree's structure;
    // it leaves out only the comparison of indexes with their tables, which costs as
    // much again and which a foreign log fails long before.
    int rc = SQLITE_OK;
    nsfsql::StmtHandle stmt = nsfsql::prepare(reader, "PRAGMA quick_check(1)", &rc);
    if (!stmt)
        return nsfsql::statusFromSqlite(rc);
    rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        const auto *verdict = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        return verdict && sqlite3_stricmp(verdict, "ok") == 0 ? LNNOERROR : LNERR_DAMAGED;
    }
    // A page that cannot even be read is damage too.
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB
               ? LNERR_DAMAGED
               : nsfsql::statusFromSqlite(rc);
}

} // namespace nsfintegrity
