/*
 * Makes and finds database files and hands them out as LNDatabase handles. A new file goes through
 * NsfNewDatabase in a fixed order, begin, fill, finish, and each step runs only if the one before
 * succeeded. The fill is either a copy of an opened template or the title and records parsed from
 * a design source. The session's flag is set and cleared here, but no other call in these
 * functions depends on it.
 */
#include "notes/LNNotesSession.h"

#include "notes/LNDatabase.h"
#include "notes/NsfDesignSource_p.h"
#include "notes/NsfFiles_p.h"
#include "notes/NsfNewDatabase.h"
#include "notes/NsfSchema_p.h"
#include "notes/NsfStore_p.h"

// The store needs no process-wide set-up; the session calls keep the callers' order
// of calls meaningful and always succeed.
LNSTATUS LNNotesSession::Initialize(int, int, char **, bool, const char *)
{
    m_initialized = true;
    return LNNOERROR;
}

LNSTATUS LNNotesSession::Term(bool)
{
    m_initialized = false;
    return LNNOERROR;
}

LNSTATUS LNNotesSession::InitThread()
{
    return LNNOERROR;
}

LNSTATUS LNNotesSession::TermThread()
{
    return LNNOERROR;
}

LNSTATUS LNNotesSession::CreateDatabaseCopyOrReplica(const LNString &templatePath,
                                                     const LNString &templateServer,
                                                     const LNString &newPath,
                                                     const LNString &newServer,
                                                     const LNCreateDatabaseOptions &options,
                                                     LNDatabase *database, bool replica)
{
    if (!database || replica || !templateServer.isEmpty() || !newServer.isEmpty())
        return LNERR_INVALID_ARGUMENT;
    // The template is opened before the target is begun, so an unreadable template ends the call
    // with its own status first.
    nsfsql::DbHandle source;
    if (const LNSTATUS status = nsffiles::openForReading(templatePath.text(), &source))
        return status;
    NsfNewDatabase target(newPath.text());
    LNSTATUS status = target.begin();
    if (status == LNNOERROR)
        status = target.copyFrom(source.get(), options.GetCopyDesignOnly());
    if (status == LNNOERROR)
        status = target.finish();
    if (status != LNNOERROR)
        return status;

    // Built in a local, so the caller's *database changes only once Open has succeeded.
    LNDatabase created;
    created.m_path = newPath.text();
    created.m_store = std::make_shared<NsfStore>(newPath.text());
    if (const LNSTATUS openStatus = created.Open())
        return openStatus;
    *database = created;
    return LNNOERROR;
}

LNSTATUS LNNotesSession::GetDatabase(const LNString &path, LNDatabase *database,
                                     const LNString &server)
{
    if (!database || !server.isEmpty())
        return LNERR_INVALID_ARGUMENT;
    // Only the first bytes are read here, so a foreign or newer file is refused before
    // anyone opens it; Open checks the rest.
    nsfschema::FileHeader header;
    if (const LNSTATUS status = nsfschema::checkFileHeader(path.text(), &header))
        return status;
    // Each call makes a store object of its own, so two calls for one path give handles that don't
    // share a store.
    LNDatabase found;
    found.m_path = path.text();
    found.m_store = std::make_shared<NsfStore>(path.text());
    *database = found;
    return LNNOERROR;
}

LNSTATUS LNNotesSession::CreateTemplate(const QString &path, const QString &designSource)
{
    NsfDesignSource design;
    QString error;
    // Parsing comes before the target exists, so a malformed source creates nothing; the caller
    // gets the status but not the parser's text.
    if (!NsfDesignSource::parse(designSource, &design, &error))
        return LNERR_INVALID_ARGUMENT;
    NsfNewDatabase target(path);
    LNSTATUS status = target.begin();
    if (status == LNNOERROR)
        status = target.setTitle(design.title);
    if (status == LNNOERROR)
        status = target.addDesign(design.records);
    if (status == LNNOERROR)
        status = target.finish();
    return status;
}
