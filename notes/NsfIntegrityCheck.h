#pragma once

#include "notes/LNStatus.h"

struct sqlite3;

/// @short Whether a database of ours may be written: checked on a read-only connection,
/// so that a file that does not check out is refused with nothing written to it.
namespace nsfintegrity {

/// LNNOERROR when the file, as read through the "-wal" file beside it, passes SQLite's
/// quick check; LNERR_DAMAGED when it does not. A "-wal" left by another copy of the
/// database (a restore, a copy of the file alone) reads as such damage, and writing
/// would fold it into the file for good.
[[nodiscard]] LNSTATUS checkBeforeWriting(sqlite3 *reader);

} // namespace nsfintegrity
