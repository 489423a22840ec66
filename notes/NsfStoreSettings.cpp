#include "notes/NsfStoreSettings.h"

#include <QString>

namespace nsfsettings {

namespace {

// Memory for cached pages, per open database. The writer appends: the pages it comes
// back to are the right edges of a few trees, and the pages of large values are written
// once and never read again, so a larger cache only holds those. It also holds the pages
// a batch of memos changes until the batch commits (see FolderWalk::kBatchBytes).
constexpr int kCacheKibibytes = 3 * 1024;
// The log is folded back into the file every this many bytes, and trimmed to it.
constexpr int kWalCheckpointBytes = 64 * 1024 * 1024;

} // namespace

// Durability: in write-ahead-log mode a commit has reached the operating system when
// it returns, so synchronous = NORMAL keeps every saved note through a killed
// process; only a power cut may lose the last commits, and never the file's
// consistency. FULL would add an fsync per note for that case alone.
QByteArray writerPragmas()
{
    const int checkpointPages = kWalCheckpointBytes / kPageSize;
    return QStringLiteral("PRAGMA synchronous = NORMAL; PRAGMA cache_size = -%1;"
                          " PRAGMA wal_autocheckpoint = %2; PRAGMA journal_size_limit = %3;")
        .arg(kCacheKibibytes)
        .arg(checkpointPages)
        .arg(kWalCheckpointBytes)
        .toUtf8();
}

} // namespace nsfsettings
