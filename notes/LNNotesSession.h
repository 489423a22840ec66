#pragma once

#include "notes/LNStatus.h"
#include "notes/LNString.h"

class LNDatabase;

/// @short Options of a new database made from a template.
class LNCreateDatabaseOptions {
public:
    void SetCopyDesignOnly(bool designOnly) { m_designOnly = designOnly; }
    bool GetCopyDesignOnly() const { return m_designOnly; }

private:
    bool m_designOnly = false;
};

/// @short Entry point of the note store: makes and finds databases.
class LNNotesSession {
public:
    LNSTATUS Initialize(int apiVersion = 800, int argc = 0, char **argv = nullptr,
                        bool multiThreaded = true, const char *iniFile = nullptr);
    LNSTATUS Term(bool force = false);
    LNSTATUS InitThread();
    LNSTATUS TermThread();
    bool IsInitialized() const { return m_initialized; }

    /// Creates `newPath` from the template. With copy-design-only the new database
    /// holds the template's design and no documents. A replica is not supported.
    /// Refuses (LNERR_FILE_EXISTS) to replace an existing file.
    LNSTATUS CreateDatabaseCopyOrReplica(const LNString &templatePath,
                                         const LNString &templateServer,
                                         const LNString &newPath, const LNString &newServer,
                                         const LNCreateDatabaseOptions &options,
                                         LNDatabase *database, bool replica = false);
    /// A closed handle on an existing database; Open() opens it. Fails when the file
    /// does not exist. Only local databases (empty server).
    LNSTATUS GetDatabase(const LNString &path, LNDatabase *database,
                         const LNString &server = LNString());

    /// Creates an empty database of our schema with the given design records. Used
    /// to build the template at build time.
    static LNSTATUS CreateTemplate(const QString &path, const QString &designSource);

private:
    bool m_initialized = false;
};
