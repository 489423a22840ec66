#pragma once

#include <QtGlobal>

#include <sys/stat.h>

/// @short What tells one state of a file from another without reading it: the file, its
/// size, and the times of its last change to the nanosecond.
///
/// Two reads that each saw the same identity before and after reading read the same
/// bytes, unless the file was written twice within one tick of the file system's clock
/// and kept its size.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1; ///< -1: unknown, equal to nothing
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static FileIdentity of(const struct stat &st)
    {
        return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }
    bool isKnown() const { return size >= 0; }
    bool sameAs(const FileIdentity &other) const
    {
        return isKnown() && device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};
