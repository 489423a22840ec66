#pragma once

#include <QByteArray>

/// @short The settings the store writes a database with, for whatever must pay what the
/// store pays: the store's own connections and the benchmark's storage floor.
namespace nsfsettings {

/// Page size of new files. Every commit rewrites each page it touches in the log, and a
/// saved note touches a handful of pages besides its own bytes; small pages keep that
/// overhead small, while attachment bytes fill whole overflow pages at any size.
inline constexpr int kPageSize = 4096;

/// The PRAGMAs a writer's connection runs once the file is in write-ahead-log mode:
/// synchronous NORMAL, its page cache, the log folded back and trimmed every 64 MiB.
QByteArray writerPragmas();

} // namespace nsfsettings
