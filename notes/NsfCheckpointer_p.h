#pragma once

#include "notes/NsfSqlite_p.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

/// @short Folds the write-ahead log back into the database file on a thread of its own,
/// on a connection of its own, while the writer goes on committing.
///
/// A checkpoint waits for the disk twice (the log, then the file); done by the writer
/// after a commit, as SQLite does by itself, those waits stop every write. Here the
/// writer's commits only ask for one, every kBackgroundBytes of log. Once the log reaches
/// kForegroundBytes the writer waits for the thread and checkpoints itself, which then
/// finds almost everything copied already and lets the log start over from its
/// beginning: the log stays bounded however fast the writer is.
class NsfCheckpointer {
public:
    /// Log written since the last request before the thread is asked to fold it in.
    static constexpr int kBackgroundBytes = 8 * 1024 * 1024;
    /// Log length at which the writer checkpoints itself.
    static constexpr int kForegroundBytes = 64 * 1024 * 1024;

    NsfCheckpointer() = default;
    ~NsfCheckpointer();
    NsfCheckpointer(const NsfCheckpointer &) = delete;
    NsfCheckpointer &operator=(const NsfCheckpointer &) = delete;

    /// Takes over the checkpoints of `writer`, a connection to `path` in log mode with
    /// pages of `pageSize` bytes. Without a connection of its own (it could not be
    /// opened) the writer checkpoints itself as before.
    void start(sqlite3 *writer, const QString &path, int pageSize);
    /// Waits for a checkpoint under way, closes the thread's connection and gives the
    /// writer its own checkpoints back. Call before the writer's connection closes.
    void stop();

private:
    static int onCommit(void *self, sqlite3 *db, const char *schema, int frames);
    void run();

    sqlite3 *m_writer = nullptr;
    nsfsql::DbHandle m_db; ///< used on the thread only, once started
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake; ///< to the thread: a checkpoint is asked for, or quit
    std::condition_variable m_idle; ///< to the writer: the thread is done with one
    bool m_requested = false;
    bool m_busy = false;
    bool m_quit = false;
    int m_backgroundFrames = 0;
    int m_foregroundFrames = 0;
    int m_requestedAt = 0; ///< log frames when the thread was last asked
};
