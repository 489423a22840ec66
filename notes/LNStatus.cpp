/*
 * Turns a status number into a fixed English phrase through one switch. The phrases are string
 * literals, so the pointer stays valid for the whole run and must not be freed, and it is never
 * null, whatever number comes in.
 */
#include "notes/LNStatus.h"

const char *LNGetErrorMessage(LNSTATUS status)
{
    switch (status) {
    case LNNOERROR:
        return "no error";
    case LNERR_NOT_OPEN:
        return "the database or note is not open";
    case LNERR_FILE_NOT_FOUND:
        return "file not found";
    case LNERR_NOT_A_DATABASE:
        return "not a database of this program (left untouched)";
    case LNERR_NEWER_SCHEMA:
        return "database written by a newer version of this program (left untouched)";
    case LNERR_FILE_EXISTS:
        return "a file of that name already exists";
    case LNERR_IO:
        return "the database file could not be read or written";
    case LNERR_READ_ONLY:
        return "the database or its folder is read-only";
    case LNERR_NOT_FOUND:
        return "no folder or view of that name";
    case LNERR_INVALID_NAME:
        return "invalid folder or item name";
    case LNERR_ATTACHMENT_READ:
        return "the file to attach could not be read";
    case LNERR_DISK_FULL:
        return "disk full";
    case LNERR_INVALID_ARGUMENT:
        return "invalid argument";
    case LNERR_TOO_LARGE:
        return "too large for the database";
    case LNERR_IN_USE:
        return "the database is in use by another conversion";
    case LNERR_NO_MEMORY:
        return "not enough memory";
    case LNERR_SCHEMA_CHANGED:
        return "its tables are not the ones this program makes: something else changed "
               "them (left untouched)";
    // SQLite's -wal file can hold committed pages that the database file lacks, so the advice to
    // move it away is limited to one that came from elsewhere.
    case LNERR_DAMAGED:
        return "the database is damaged, or the -wal file beside it belongs to another copy "
               "of it (left untouched, the -wal too): if that -wal file came from elsewhere, "
               "move it away and try again; otherwise restore the database from a backup";
    case LNERR_INTERNAL:
        return "internal error of the storage engine";
    // Numbers without an enumerator, such as 16, end here. The parameter is a plain integer, so
    // the compiler won't report a new code left without a case.
    default:
        return "unknown status";
    }
}
