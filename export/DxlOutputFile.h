#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

/// @short One file of an export being written: buffered writes, the byte count, a way
/// to take back what was written since a mark (a memo that could not be read whole),
/// and the first write error, after which nothing more is written and the file can be
/// removed so that no half file is left behind.
class DxlOutputFile {
public:
    explicit DxlOutputFile(const QString &path);
    ~DxlOutputFile();
    DxlOutputFile(const DxlOutputFile &) = delete;
    DxlOutputFile &operator=(const DxlOutputFile &) = delete;

    /// Creates the file; a file of that name is replaced. False on failure (error()).
    bool open();
    void write(QByteArrayView bytes);
    /// Takes back everything written after `bytes()` was `mark`.
    void rollback(qint64 mark);
    /// Writes what is buffered and closes the file; false when any write failed. The
    /// SHA-256 is then taken of the file as it lies on disk.
    bool finish();
    /// Closes and deletes the file.
    void discard();

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &path() const { return m_path; }
    qint64 bytes() const { return m_bytes; }
    /// Hex SHA-256 of the finished file.
    QByteArray sha256Hex() const { return m_digest; }

private:
    void flush();

    static constexpr qsizetype kBufferBytes = 1024 * 1024;

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    QByteArray m_digest;
    qint64 m_bytes = 0;
    QString m_error;
};
