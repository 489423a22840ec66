#pragma once

#include "notes/LNStatus.h"

#include <QString>

#include <sys/types.h>

/// @short Holds a database file for one writing process: a second writer, in this
/// process or another, is refused at once instead of interleaving its writes.
///
/// The lock is a write lock on one byte of the database file itself, owned by an open
/// file (an "open file description" lock), so it holds across containers and network
/// namespaces, the kernel drops it when the holder ends however it ends, and nothing is
/// written beside the database. The byte lies outside the bytes SQLite locks, so the
/// store's own locking never meets it.
///
/// A write lock needs the file open for writing: only a user who may write the file can
/// hold it. Anyone who may read the file can put a read lock on that byte, which no
/// writer of ours ever takes; such a lock holds no run off. The writer then takes the
/// next of a few spare bytes, and keeps it only when no other of those bytes is
/// write-locked (a writer that took another one at the same moment).
///
/// Readers (inspect, the window's listing) take no lock.
class NsfWriterLock {
public:
    /// The writers' byte, 64 KiB past the page of SQLite's lock bytes (1 GiB), and the
    /// number of bytes from there a writer may take.
    static constexpr off_t kFirstByte = 0x40010000;
    static constexpr int kBytes = 4;

    NsfWriterLock() = default;
    ~NsfWriterLock();
    NsfWriterLock(const NsfWriterLock &) = delete;
    NsfWriterLock &operator=(const NsfWriterLock &) = delete;

    /// LNNOERROR when this object now holds the file; LNERR_IN_USE when another writer
    /// holds it; LNERR_FILE_NOT_FOUND, LNERR_READ_ONLY, LNERR_NOT_A_DATABASE (not a
    /// regular file) or LNERR_IO when it cannot be held.
    [[nodiscard]] LNSTATUS acquire(const QString &path);
    /// Let go. Called once the store's connections to the file are closed: closing a
    /// descriptor of the file drops every record lock this process holds on it, SQLite's
    /// included.
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
