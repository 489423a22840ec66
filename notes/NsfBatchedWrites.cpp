#include "notes/NsfBatchedWrites_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace nsfsql {
namespace {

constexpr char kVfsName[] = "nsf-batched-writes";
// Bytes gathered before they are handed on whatever comes next. SQLite's own file layer
// takes at most 128 KiB - 1 bytes in one write (it masks the length), so a batch stays
// below that.
constexpr int kBatchBytes = 120 * 1024;
// A frame of the log is a header of this size followed by the page; bytes 4..7 of the
// header are the database size after the commit on the last frame of a commit, and 0
// on every other frame.
constexpr int kFrameHeaderBytes = 24;
// A checkpoint reads the log one page at a time, mostly front to back; a read that goes
// on from the last one fetches this much of the log at once.
constexpr int kReadAheadBytes = 120 * 1024;

// The log's pages are handed to the disk in the background every this many bytes, so the
// sync before a checkpoint finds little left to write and the store waits less on it.
constexpr sqlite3_int64 kWriteBehindBytes = 2 * 1024 * 1024;

// Counts the calls after which another process may have written the log (locks taken or
// dropped, syncs, truncations, ...): bytes read ahead are only used while it stands still.
std::atomic<std::uint64_t> g_openings{0};

struct BatchedFile {
    sqlite3_file base;  // must come first: SQLite sees this struct as its sqlite3_file
    sqlite3_file *real; // the file as SQLite's own layer opened it, just after this struct
    bool batched;       // the database file or its log; journals and the rest pass through
    bool log;
    bool flushAfterNextWrite; // the next write is the page of a commit's last frame
    char *buffer;
    int length;
    sqlite3_int64 start; // file offset of buffer[0]
    char *ahead;         // the log read ahead
    int aheadLength;
    sqlite3_int64 aheadStart;
    std::uint64_t aheadOpening; // g_openings when it was read
    sqlite3_int64 lastReadEnd;
    int writeBehindFd;            // the log opened once more, for sync_file_range; -1: none
    sqlite3_int64 notWrittenBack; // bytes handed to the system since the last write-behind
};

// The real file is kept just after ours, aligned as SQLite aligns its own.
constexpr int kOwnBytes = int((sizeof(BatchedFile) + 7) & ~std::size_t(7));

sqlite3_vfs *realVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

BatchedFile *self(sqlite3_file *file)
{
    return reinterpret_cast<BatchedFile *>(file);
}

int flush(BatchedFile *f)
{
    if (f->length == 0)
        return SQLITE_OK;
    const int length = f->length;
    f->length = 0; // a failed write is SQLite's to report; its bytes are not tried again
    const int rc = f->real->pMethods->xWrite(f->real, f->buffer, length, f->start);
    if (rc == SQLITE_OK && f->writeBehindFd >= 0 &&
        (f->notWrittenBack += length) >= kWriteBehindBytes) {
        // Starts the write-out and returns: nothing here waits for the disk, and a
        // failure only leaves the work to the next sync.
        (void)::sync_file_range(f->writeBehindFd, 0, 0, SYNC_FILE_RANGE_WRITE);
        f->notWrittenBack = 0;
    }
    return rc;
}

// Every call but a read or a write first hands on what is gathered, so nothing is sized,
// synced, locked or unlocked behind a pending write, and forgets what was read ahead.
int settle(sqlite3_file *file)
{
    g_openings.fetch_add(1, std::memory_order_relaxed);
    return flush(self(file));
}

std::uint32_t bigEndian32(const void *bytes)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

int xClose(sqlite3_file *file)
{
    BatchedFile *f = self(file);
    const int flushed = settle(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    if (f->writeBehindFd >= 0)
        ::close(f->writeBehindFd);
    f->writeBehindFd = -1;
    std::free(f->buffer);
    std::free(f->ahead);
    f->buffer = nullptr;
    f->ahead = nullptr;
    return flushed != SQLITE_OK ? flushed : rc;
}

int xRead(sqlite3_file *file, void *out, int amount, sqlite3_int64 offset)
{
    BatchedFile *f = self(file);
    if (const int rc = flush(f)) // nothing is read behind a pending write
        return rc;
    if (!f->log || amount >= kReadAheadBytes)
        return f->real->pMethods->xRead(f->real, out, amount, offset);
    const bool goesOn = offset >= f->lastReadEnd && offset - f->lastReadEnd < kReadAheadBytes;
    f->lastReadEnd = offset + amount;
    if (f->aheadLength > 0 && f->aheadOpening == g_openings.load(std::memory_order_relaxed) &&
        offset >= f->aheadStart && offset + amount <= f->aheadStart + f->aheadLength) {
        std::memcpy(out, f->ahead + (offset - f->aheadStart), std::size_t(amount));
        return SQLITE_OK;
    }
    f->aheadLength = 0;
    sqlite3_int64 size = 0;
    if (!goesOn || f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK ||
        size - offset < amount)
        return f->real->pMethods->xRead(f->real, out, amount, offset);
    if (!f->ahead && !(f->ahead = static_cast<char *>(std::malloc(kReadAheadBytes))))
        return f->real->pMethods->xRead(f->real, out, amount, offset);
    const int window = int(std::min<sqlite3_int64>(kReadAheadBytes, size - offset));
    const std::uint64_t opening = g_openings.load(std::memory_order_relaxed);
    if (const int rc = f->real->pMethods->xRead(f->real, f->ahead, window, offset))
        return rc == SQLITE_IOERR_SHORT_READ
                   ? f->real->pMethods->xRead(f->real, out, amount, offset)
                   : rc;
    f->aheadLength = window;
    f->aheadStart = offset;
    f->aheadOpening = opening;
    std::memcpy(out, f->ahead, std::size_t(amount));
    return SQLITE_OK;
}

int xWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    BatchedFile *f = self(file);
    if (!f->batched)
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    f->aheadLength = 0; // what was read ahead of the log may be what is written now
    const bool endsCommit = f->flushAfterNextWrite;
    f->flushAfterNextWrite = false;
    if (f->log && amount == kFrameHeaderBytes && bigEndian32(static_cast<const char *>(data) + 4))
        f->flushAfterNextWrite = true;

    if (f->length > 0 && (offset != f->start + f->length || f->length + amount > kBatchBytes)) {
        if (const int rc = flush(f))
            return rc;
    }
    if (!f->buffer && amount < kBatchBytes)
        f->buffer = static_cast<char *>(std::malloc(kBatchBytes));
    int rc = SQLITE_OK;
    if (!f->buffer || amount >= kBatchBytes) {
        rc = f->real->pMethods->xWrite(f->real, data, amount, offset);
    } else {
        if (f->length == 0)
            f->start = offset;
        std::memcpy(f->buffer + f->length, data, std::size_t(amount));
        f->length += amount;
    }
    if (rc == SQLITE_OK && endsCommit)
        rc = flush(f);
    return rc;
}

int xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xTruncate(self(file)->real, size);
}

int xSync(sqlite3_file *file, int flags)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xSync(self(file)->real, flags);
}

int xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xFileSize(self(file)->real, size);
}

int xLock(sqlite3_file *file, int level)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xLock(self(file)->real, level);
}

int xUnlock(sqlite3_file *file, int level)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xUnlock(self(file)->real, level);
}

int xCheckReservedLock(sqlite3_file *file, int *out)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xCheckReservedLock(self(file)->real, out);
}

int xFileControl(sqlite3_file *file, int op, void *arg)
{
    if (const int rc = settle(file))
        return rc;
    return self(file)->real->pMethods->xFileControl(self(file)->real, op, arg);
}

int xSectorSize(sqlite3_file *file)
{
    return self(file)->real->pMethods->xSectorSize(self(file)->real);
}

int xDeviceCharacteristics(sqlite3_file *file)
{
    return self(file)->real->pMethods->xDeviceCharacteristics(self(file)->real);
}

int xShmMap(sqlite3_file *file, int page, int pageSize, int extend, void volatile **out)
{
    const sqlite3_io_methods *methods = self(file)->real->pMethods;
    if (methods->iVersion < 2 || !methods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return methods->xShmMap(self(file)->real, page, pageSize, extend, out);
}

int xShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    if (const int rc = settle(file))
        return rc;
    const sqlite3_io_methods *methods = self(file)->real->pMethods;
    if (methods->iVersion < 2 || !methods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return methods->xShmLock(self(file)->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file *file)
{
    const sqlite3_io_methods *methods = self(file)->real->pMethods;
    if (methods->iVersion >= 2 && methods->xShmBarrier)
        methods->xShmBarrier(self(file)->real);
}

int xShmUnmap(sqlite3_file *file, int deleteFlag)
{
    if (const int rc = settle(file))
        return rc;
    const sqlite3_io_methods *methods = self(file)->real->pMethods;
    if (methods->iVersion < 2 || !methods->xShmUnmap)
        return SQLITE_OK;
    return methods->xShmUnmap(self(file)->real, deleteFlag);
}

int xFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    if (const int rc = settle(file))
        return rc;
    const sqlite3_io_methods *methods = self(file)->real->pMethods;
    if (methods->iVersion < 3 || !methods->xFetch) {
        *out = nullptr; // SQLite then reads the page instead
        return SQLITE_OK;
    }
    return methods->xFetch(self(file)->real, offset, amount, out);
}

int xUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    const sqlite3_io_methods *methods = self(file)->real->pMethods;
    if (methods->iVersion < 3 || !methods->xUnfetch)
        return SQLITE_OK;
    return methods->xUnfetch(self(file)->real, offset, page);
}

const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    BatchedFile *f = self(file);
    std::memset(f, 0, sizeof(BatchedFile));
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + kOwnBytes);
    const int rc = realVfs(vfs)->xOpen(realVfs(vfs), name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        file->pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    f->writeBehindFd = -1;
    // A descriptor of our own is safe on the log only: SQLite takes no record locks on
    // it, which closing another descriptor of the same file would drop.
    if (f->log && name)
        f->writeBehindFd = ::open(name, O_RDONLY | O_CLOEXEC);
    f->batched = f->log || (flags & SQLITE_OPEN_MAIN_DB) != 0;
    file->pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs *vfs, const char *name, int syncDir)
{
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int xAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out)
{
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}

int xFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void *xDlOpen(sqlite3_vfs *vfs, const char *name)
{
    return realVfs(vfs)->xDlOpen(realVfs(vfs), name);
}

void xDlError(sqlite3_vfs *vfs, int size, char *out)
{
    realVfs(vfs)->xDlError(realVfs(vfs), size, out);
}

void (*xDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void)
{
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}

void xDlClose(sqlite3_vfs *vfs, void *handle)
{
    realVfs(vfs)->xDlClose(realVfs(vfs), handle);
}

int xRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int xSleep(sqlite3_vfs *vfs, int microseconds)
{
    return realVfs(vfs)->xSleep(realVfs(vfs), microseconds);
}

int xCurrentTime(sqlite3_vfs *vfs, double *out)
{
    return realVfs(vfs)->xCurrentTime(realVfs(vfs), out);
}

int xGetLastError(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xGetLastError ? realVfs(vfs)->xGetLastError(realVfs(vfs), size, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out)
{
    sqlite3_vfs *real = realVfs(vfs);
    if (real->iVersion >= 2 && real->xCurrentTimeInt64)
        return real->xCurrentTimeInt64(real, out);
    double days = 0;
    const int rc = real->xCurrentTime(real, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

} // namespace

const char *batchedWritesVfs()
{
    static sqlite3_vfs vfs;
    static const char *registered = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        if (!real)
            return;
        vfs.iVersion = 2;
        vfs.szOsFile = kOwnBytes + real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = kVfsName;
        vfs.pAppData = real;
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        if (sqlite3_vfs_register(&vfs, 0) == SQLITE_OK)
            registered = kVfsName;
    });
    return registered;
}

} // namespace nsfsql
