#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <linux/capability.h>

/// @short A scratch folder for a test's file tree, named by raw byte paths so that names
/// that are not UTF-8 can be made too. Removed with everything in it at the end.
class ScratchTree {
public:
    /// Made inside `base` when given (e.g. a memory file system for large trees).
    explicit ScratchTree(const QString &base = {});
    ~ScratchTree();

    bool isValid() const { return m_dir.isValid(); }
    /// The root, as text (FileNameCodec form) and as bytes.
    QString root() const;
    QByteArray rootBytes() const;
    QByteArray bytes(const QByteArray &relative) const { return rootBytes() + '/' + relative; }
    QString path(const QByteArray &relative) const;

    void mkdir(const QByteArray &relative) const;
    void write(const QByteArray &relative, const QByteArray &content) const;
    /// A small message with the given subject, from a@example.com to b@example.com.
    void message(const QByteArray &relative, const QByteArray &subject,
                 bool withAttachment = false) const;
    void symlink(const QByteArray &target, const QByteArray &relative) const;
    void chmod(const QByteArray &relative, int mode) const;

private:
    QTemporaryDir m_dir;
};

/// @short While it lives, file permissions bind this thread (and threads it starts) even
/// when the tests run as root, so "permission denied" can be tested anywhere.
class PermissionsEnforced {
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced &) = delete;
    PermissionsEnforced &operator=(const PermissionsEnforced &) = delete;

private:
    bool m_dropped = false;
    __user_cap_data_struct m_saved[2] = {};
};
