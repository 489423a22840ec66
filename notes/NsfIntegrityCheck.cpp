#include "notes/NsfIntegrityCheck_p.h"

#include "notes/NsfSchema_p.h"
#include "notes/NsfSqlite_p.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace nsfintegrity {
namespace {

// A log holds a 32-byte header before its first page.
constexpr qint64 kWalHeaderBytes = 32;

LNSTATUS quickCheck(sqlite3 *reader)
{
    // quick_check reads every page, through the log, and checks each tree's structure;
    // it leaves out only the comparison of indexes with their tables, which costs as
    // much again.
    int rc = SQLITE_OK;
    nsfsql::StmtHandle stmt = nsfsql::prepare(reader, "PRAGMA quick_check(1)", &rc);
    if (!stmt)
        return nsfsql::statusFromSqlite(rc);
    rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        const auto *verdict = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        return verdict && sqlite3_stricmp(verdict, "ok") == 0 ? LNNOERROR : LNERR_DAMAGED;
    }
    return nsfsql::statusFromSqlite(rc); // a page that cannot even be read: damaged too
}

/// The file's own name (kInstanceKey); empty when it has none (made by an older build)
/// or it cannot be read.
QByteArray instanceName(sqlite3 *db)
{
    int rc = SQLITE_OK;
    nsfsql::StmtHandle stmt = nsfsql::prepare(db, "SELECT value FROM meta WHERE key = ?1", &rc);
    if (!stmt)
        return {};
    sqlite3_bind_text(stmt.get(), 1, nsfschema::kInstanceKey, -1, SQLITE_STATIC);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        return {};
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)),
                      sqlite3_column_bytes(stmt.get(), 0));
}

/// A log written on top of another database may still pass the quick check, when the
/// two are alike enough; every run rewrites the page that holds the file's name, so
/// such a log mostly carries the other database's name. The file alone (immutable: the
/// log is not read) must bear the name the file bears through its log.
LNSTATUS checkLogIsOwn(const QString &path, sqlite3 *reader)
{
    if (QFileInfo(path + QStringLiteral("-wal")).size() <= kWalHeaderBytes)
        return LNNOERROR;
    int rc = SQLITE_OK;
    nsfsql::DbHandle alone = nsfsql::open(path, nsfsql::OpenMode::ReadOnlyImmutable, &rc);
    if (!alone)
        return LNNOERROR; // nothing to compare with; the quick check has spoken
    const QByteArray own = instanceName(alone.get());
    const QByteArray throughLog = instanceName(reader);
    return own.isEmpty() || throughLog.isEmpty() || own == throughLog ? LNNOERROR : LNERR_DAMAGED;
}

} // namespace

LNSTATUS checkBeforeWriting(const QString &path, sqlite3 *reader)
{
    if (const LNSTATUS status = quickCheck(reader))
        return status;
    return checkLogIsOwn(path, reader);
}

} // namespace nsfintegrity
