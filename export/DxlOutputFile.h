#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

/// @short One file of an export being written: buffered writes, the byte count and
/// SHA-256 the manifest lists, a way to take back what was written since a mark (a memo
/// that could not be read whole), and the first write error, after which nothing more
/// is written and the file can be removed so that no half file is left behind.
///
/// Hashing and writing a full buffer happen on a thread of the file's own while the
/// caller encodes the next one; at most two buffers wait, so memory stays bounded.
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
    /// Writes what is buffered and closes the file; false when any write failed.
    bool finish();
    /// Closes and deletes the file.
    void discard();

    bool failed() const { return m_failed.load(); }
    /// Why a write failed; read it once failed() says so.
    QString error() const;
    const QString &path() const { return m_path; }
    qint64 bytes() const { return m_bytes; }
    /// Hex SHA-256 of the finished file.
    QByteArray sha256Hex() const { return m_digest; }

private:
    struct Hash;

    /// Hands the full buffer to the writing thread.
    void handOff();
    /// Waits until the writing thread has written everything handed to it.
    void drain();
    void stopThread();
    void writerLoop();
    /// Hashes and writes one buffer; on the writing thread, or on the caller's while that
    /// thread is idle.
    void writeOut(const QByteArray &buffer);
    void fail(const QString &reason);
    /// Hashes the file's first `bytes` bytes again from disk, after a take-back into
    /// what was already written out.
    bool rehash(qint64 bytes);

    static constexpr qsizetype kBufferBytes = 1024 * 1024;
    static constexpr std::size_t kMaxWaiting = 2;

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    std::unique_ptr<Hash> m_hash; ///< of the bytes written out so far
    QByteArray m_digest;
    qint64 m_bytes = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_waiting; ///< full buffers, in order
    std::deque<QByteArray> m_spare;   ///< written buffers, for reuse
    bool m_busy = false;              ///< the thread is writing one
    bool m_stop = false;
    std::thread m_thread;
    std::atomic<bool> m_failed{false};
    QString m_error;
};
