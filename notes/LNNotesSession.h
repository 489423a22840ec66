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
    [[nodiscard]] LNSTATUS Initialize(int apiVersion = 800, int argc = 0, char **argv = nullptr,
                                      bool multiThreaded = true, const char *iniFile = nullptr);
    [[nodiscard]] LNSTATUS Term(bool force = false);
    [[nodiscard]] LNSTATUS InitThread();
    [[nodiscard]] LNSTATUS TermThread();
    bool IsInitialized() const { return m_initialized; }

    /// Creates `newPath` from the template and opens it. With copy-design-only the new
    /// database holds the template's title, design and folders and no documents;
    /// without it, the documents too. A replica is not supported. Refuses
    /// (LNERR_FILE_EXISTS) to replace an existing file. The session needs no
    /// Initialize for this or any other call.
    [[nodiscard]] LNSTATUS CreateDatabaseCopyOrReplica(const LNString &templatePath,
                                                       const LNString &templateServer,
                                                       const LNString &newPath,
                                                       const LNString &newServer,
                                                       const LNCreateDatabaseOptions &options,
                                                       LNDatabase *database, bool replica = false);
    /// A closed handle on an existing database; Open() opens it. Fails when the file
    /// does not exist, and (from its first bytes, read only) when it is not one of ours
    /// or of a newer schema. Only local databases (empty server).
    [[nodiscard]] LNSTATUS GetDatabase(const LNString &path, LNDatabase *database,
                                       const LNString &server = LNString());

    /// Creates an empty database of our schema with the design records of
    /// `designSource`, the text of a design source (see NsfDesignSource.h). Used to
    /// build the template at build time. Refuses to replace an existing file.
    [[nodiscard]] static LNSTATUS CreateTemplate(const QString &path, const QString &designSource);

private:
    bool m_initialized = false;
};
