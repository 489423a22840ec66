#pragma once

#include "notes/LNStatus.h"

#include <QString>

struct sqlite3;

/// @short Whether a database of ours may be written: checked on a read-only connection,
/// so that a file that does not check out is refused with nothing written to it.
namespace nsfintegrity {

/// LNNOERROR when the file at `path`, as `reader` reads it through the "-wal" file
/// beside it, passes SQLite's quick check and that "-wal" is the file's own; else
/// LNERR_DAMAGED. A "-wal" left by another copy of the database (a restore, a copy of
/// the file alone) is read by SQLite as the newest pages of this file, and writing would
/// fold it into the file for good.
[[nodiscard]] LNSTATUS checkBeforeWriting(const QString &path, sqlite3 *reader);

} // namespace nsfintegrity
