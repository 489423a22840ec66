#pragma once

#include "notes/LNStatus.h"

#include <QString>

/// @short Holds a database file for one writing process: a second writer, in this
/// process or another, is refused at once instead of interleaving its writes.
///
/// The lock is an abstract local socket named after the file's device and inode: the
/// kernel drops it when the process ends however it ends, and nothing is written beside
/// the database. Readers (inspect, the window's listing) take no lock.
class NsfWriterLock {
public:
    NsfWriterLock() = default;
    ~NsfWriterLock();
    NsfWriterLock(const NsfWriterLock &) = delete;
    NsfWriterLock &operator=(const NsfWriterLock &) = delete;

    /// LNNOERROR when this object now holds the file, LNERR_IN_USE when another holder
    /// has it, LNERR_FILE_NOT_FOUND or LNERR_IO when it cannot be named.
    [[nodiscard]] LNSTATUS acquire(const QString &path);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
