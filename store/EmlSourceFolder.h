#pragma once

#include "store/FdHandle.h"
#include "store/FileIdentity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// @short One source folder of saved messages, opened without following symbolic links
/// below the chosen root: its message entries in name order, and reading one of them whole.
///
/// Entry names are kept as the bytes the file system gave, so a file whose name is not
/// valid UTF-8 is still read. Listing and reading may run on different threads.
class EmlSourceFolder {
public:
    struct Entry {
        QByteArray rawName; ///< as the file system gave it
        QString name;       ///< decoded, for log lines and ordering
    };
    enum class ReadResult {
        Read,     ///< the whole file is in the buffer
        NotAFile, ///< a folder whose name ends in ".eml": not a message, left out silently
        Failed,   ///< could not be read; the reason says why
    };

    EmlSourceFolder() = default;
    ~EmlSourceFolder();
    EmlSourceFolder(const EmlSourceFolder &) = delete;
    EmlSourceFolder &operator=(const EmlSourceFolder &) = delete;

    /// Opens the folder reached from `rootPath` through the folder names `below`, one
    /// at a time, so that none of them is followed if it is a symbolic link and a path
    /// longer than the system allows still opens. The root itself is taken as the user
    /// named it. False, with the reason, when the folder cannot be opened.
    [[nodiscard]] bool open(const QString &rootPath, const QStringList &below, QString *error);
    bool isOpen() const { return m_fd >= 0; }

    /// The entries whose names end in ".eml" in any letter case, except those the file
    /// system reports as folders, sorted by name without regard to case (so the order is
    /// the same on every machine). False, with the reason, when the folder cannot be read.
    [[nodiscard]] bool list(QList<Entry> *entries, QString *error) const;

    /// The largest message file that is read. The store takes no value over 1 GB, and a
    /// message is held in memory with its decoded parts while it is converted, so a
    /// larger file is refused before a byte of it is read.
    static constexpr qint64 kMaxMessageBytes = qint64(1) << 30;

    /// Reads one entry whole. A symbolic link is not followed and anything but a
    /// regular file (a pipe, a device) is refused, so a read never blocks. A file over
    /// kMaxMessageBytes, or one there is no memory for, fails with its reason.
    /// `mtimeMs`, when given, receives the file's modification time (milliseconds since
    /// 1970, UTC) as it was when read. `identity`, when given, receives the file's
    /// identity if it was the same before and after the read (unknown otherwise), so
    /// that what another read of the same identity saw is known to be these bytes.
    /// `admit`, when given, is told the file's size before a byte of it is read, so a
    /// caller may wait until it has room for it; when it says no, nothing is read and
    /// the read fails.
    ReadResult read(const Entry &entry, QByteArray *bytes, QString *error,
                    qint64 *mtimeMs = nullptr, FileIdentity *identity = nullptr,
                    const std::function<bool(qint64 size)> &admit = {}) const;

    /// Opens a regular file of the folder as read() does (no link followed, never
    /// blocking), for a reader that reads it in pieces; its identity as opened. Invalid
    /// for anything else, or when it cannot be opened.
    FdHandle openRegular(const Entry &entry, FileIdentity *identity) const;

    /// The size and modification time of a regular file, without following a link;
    /// false for anything else or when it cannot be looked at.
    bool stamp(const Entry &entry, qint64 *size, qint64 *mtimeMs) const;

    /// Why a message file of `size` bytes is not read, or an empty text.
    static QString sizeRefusal(qint64 size);

    /// Whether a file name names a message: it ends in ".eml", in any letter case.
    static bool isMessageName(const QByteArray &rawName);

private:
    int m_fd = -1;
};
