#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RunState;

/// @short The one worker thread the window runs at a time (folder listing, message
/// preview, conversion run), with the "worker alive" indication of the run state.
///
/// The indication is set before the thread starts and cleared when its procedure has
/// returned, so starts stay refused until a stopped worker has really finished. The
/// thread is always joined: at the next start, or by join() before its owner goes.
class WorkerSlot {
public:
    explicit WorkerSlot(RunState &state);
    /// Joins a worker that is still running (see join()).
    ~WorkerSlot();
    WorkerSlot(const WorkerSlot &) = delete;
    WorkerSlot &operator=(const WorkerSlot &) = delete;

    /// Starts `procedure` on a new thread. False, and nothing started, while a worker
    /// is alive. Call on the user-interface thread.
    bool start(std::function<void()> procedure);
    bool isAlive() const;

    /// Waits until the worker has returned. Meanwhile it keeps delivering the calls
    /// queued for this thread (except user input), so a worker blocked in a call onto
    /// the user-interface thread is answered and can finish instead of deadlocking.
    void join();

private:
    RunState &m_state;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_running = false;
};
