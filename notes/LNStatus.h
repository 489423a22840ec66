#pragma once

#include <cstdint>

/// Every call of the note store returns one of these numbers; 0 is success.
/// They are stable: log lines and tests quote them.
using LNSTATUS = std::uint32_t;

enum : LNSTATUS {
    LNNOERROR = 0,
    LNERR_NOT_OPEN = 1,          ///< the object is empty or its database is closed
    LNERR_FILE_NOT_FOUND = 2,    ///< no such file
    LNERR_NOT_A_DATABASE = 3,    ///< the file exists but is not one of our databases
    LNERR_NEWER_SCHEMA = 4,      ///< one of ours, written by a newer version
    LNERR_FILE_EXISTS = 5,       ///< a new database would replace an existing file
    LNERR_IO = 6,                ///< the file could not be read or written
    LNERR_READ_ONLY = 7,         ///< the database or its folder cannot be written
    LNERR_NOT_FOUND = 8,         ///< no folder or view of that name
    LNERR_INVALID_NAME = 9,      ///< an empty or malformed folder or item name
    LNERR_ATTACHMENT_READ = 10,  ///< the file to attach could not be read
    LNERR_DISK_FULL = 11,        ///< no space left for the database
    LNERR_INVALID_ARGUMENT = 12, ///< a null out-parameter or bad value
    LNERR_TOO_LARGE = 13,        ///< an attachment or value larger than the store takes
    LNERR_IN_USE = 14,           ///< another conversion is writing the database
    LNERR_NO_MEMORY = 15,        ///< not enough memory for the value or the write
    LNERR_SCHEMA_CHANGED = 30,   ///< marked as ours, but its tables are not exactly ours
    LNERR_DAMAGED = 31,          ///< ours by its marks, but damaged, or its -wal is foreign
    LNERR_INTERNAL = 99,         ///< anything else the storage engine reported
};

/// A short English description of a status, for log lines.
[[nodiscard]] const char *LNGetErrorMessage(LNSTATUS status);
