#include "notes/NsfCheckpointer_p.h"

#include <sqlite3.h>

NsfCheckpointer::~NsfCheckpointer()
{
    stop();
}

void NsfCheckpointer::start(sqlite3 *writer, const QString &path, int pageSize)
{
    stop();
    int rc = SQLITE_OK;
    nsfsql::DbHandle db = nsfsql::open(path, nsfsql::OpenMode::ReadWrite, &rc);
    if (!db)
        return;
    // A first read opens the log on this connection; without it a checkpoint here
    // would find nothing to do.
    (void)nsfsql::exec(db.get(), "PRAGMA synchronous = NORMAL");
    (void)nsfsql::queryInt(db.get(), "PRAGMA schema_version", 0, &rc);
    if (rc != SQLITE_OK)
        return;
    m_db = std::move(db);
    m_writer = writer;
    m_backgroundFrames = kBackgroundBytes / pageSize;
    m_foregroundFrames = kForegroundBytes / pageSize;
    m_requestedAt = 0;
    m_requested = m_busy = m_quit = false;
    m_thread = std::thread([this] { run(); });
    // Replaces SQLite's own checkpoint after commits on this connection.
    sqlite3_wal_hook(writer, &NsfCheckpointer::onCommit, this);
}

void NsfCheckpointer::stop()
{
    if (!m_thread.joinable())
        return;
    sqlite3_wal_hook(m_writer, nullptr, nullptr);
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_db.reset();
    m_writer = nullptr;
}

int NsfCheckpointer::onCommit(void *self, sqlite3 *db, const char *schema, int frames)
{
    auto *checkpointer = static_cast<NsfCheckpointer *>(self);
    std::unique_lock guard(checkpointer->m_lock);
    if (frames < checkpointer->m_requestedAt)
        checkpointer->m_requestedAt = 0; // the log started over
    if (frames >= checkpointer->m_foregroundFrames) {
        // The bound: the writer waits for a checkpoint under way (the log then grows no
        // further), and folds in what it left, which lets the log start over from its
        // beginning. As with SQLite's own checkpoint after a commit, a failure here is
        // not the commit's.
        checkpointer->m_idle.wait(
            guard, [checkpointer] { return !checkpointer->m_busy && !checkpointer->m_requested; });
        guard.unlock();
        (void)sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (checkpointer->m_busy || checkpointer->m_requested)
        return SQLITE_OK;
    if (frames - checkpointer->m_requestedAt >= checkpointer->m_backgroundFrames) {
        checkpointer->m_requestedAt = frames;
        checkpointer->m_requested = true;
        guard.unlock();
        checkpointer->m_wake.notify_all();
    }
    return SQLITE_OK;
}

void NsfCheckpointer::run()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_quit || m_requested; });
        if (m_quit) {
            m_requested = false;
            m_idle.notify_all();
            return;
        }
        m_requested = false;
        m_busy = true;
        guard.unlock();
        // Passive: copies what no reader still needs and never holds the writer up. A
        // failure leaves the pages in the log, where they are safe, for the next one.
        (void)sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                        nullptr);
        // A checkpoint that stops short of the log's end leaves the pages it copied
        // unsynced (they are still in the log): the one that reaches the end syncs them
        // all, on the writer. Synced here, that one finds them on the disk already.
        sqlite3_file *file = nullptr;
        if (sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) ==
                SQLITE_OK &&
            file && file->pMethods)
            (void)file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
        guard.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}
