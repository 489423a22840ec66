#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

/// @short A file written beside its target and put in the target's place only when it
/// is whole: a reader never meets half a file, and a write that fails (a full disk, a
/// killed run) leaves what the target held before.
///
/// The new file is created under a fresh hidden name in the target's folder, with
/// O_EXCL and without following links, so nothing that already exists is opened; the
/// rename that finishes it replaces the name, never what a link there points at. A
/// target that existed keeps its permissions. Check the target first
/// (outputtarget::refusal): this class only makes the write itself safe.
class ReplacingFile {
public:
    explicit ReplacingFile(QString target);
    ~ReplacingFile(); ///< discards a file that was not committed
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    /// Creates the new file. Empty on success, else the system's reason.
    [[nodiscard]] QString open();
    /// The new file's stream, for writing as it goes; null before open().
    FILE *stream() const { return m_stream; }
    /// Flushes the stream, makes the bytes durable and renames the new file over the
    /// target. Empty on success; else the system's reason, and the target is as it was.
    [[nodiscard]] QString commit();
    /// Removes the new file; the target is as it was.
    void discard();

    const QString &target() const { return m_target; }

private:
    static QString failure(int error);

    QString m_target;
    QString m_partPath;
    FILE *m_stream = nullptr;
};

/// Writes `bytes` as the whole content of `target` through a ReplacingFile. Empty on
/// success, else the system's reason.
[[nodiscard]] QString writeReplacingFile(const QString &target, const QByteArray &bytes);
