#pragma once

#include <QString>

#include <atomic>
#include <functional>

/// @short The one running flag of the application, plus the separate indication that
/// a worker thread is still alive.
///
/// The flag is tested and set only on the user-interface thread; workers poll it and
/// clear it at their end; Stop clears it at once. A stopped worker may still be
/// finishing its file, so every start is refused while either the flag is set or a
/// worker is alive. The Stop button follows the flag alone.
class RunState {
public:
    static constexpr const char *kStopToContinue =
        "Please stop the running process to continue the process.";
    static constexpr const char *kStopToClose =
        "Please stop the running process to close the application.";
    static constexpr const char *kStopQuestion = "Are you sure to stop the running process?";

    int GetRunning() const { return m_nRunning.load(); }
    void SetRunning(int value)
    {
        if (m_nRunning.exchange(value ? 1 : 0) != (value ? 1 : 0))
            notifyChange();
    }

    bool isWorkerAlive() const { return m_workerAlive.load(); }
    void setWorkerAlive(bool alive)
    {
        if (m_workerAlive.exchange(alive) != alive)
            notifyChange();
    }

    /// Called after the flag or the alive indication changed, on the thread that changed
    /// it (the window posts itself a command update from there). Set it while no worker
    /// runs: it is read without a lock.
    void setChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }

    /// True when a new operation (or closing) must be refused.
    bool mustRefuseStart() const { return GetRunning() == 1 || isWorkerAlive(); }
    /// Test and set on the user-interface thread: false (refuse) when busy.
    bool tryBegin()
    {
        if (mustRefuseStart())
            return false;
        SetRunning(1);
        return true;
    }
    /// Whether the Stop command is enabled.
    bool stopEnabled() const { return GetRunning() != 0; }

    /// One tick of the 100 ms progress animation: returns the new position and, when
    /// the bar wrapped, sets `resetRange` (range goes back to 0..1000).
    static int progressTimerStep(int position, bool *resetRange);

private:
    void notifyChange() const
    {
        if (m_listener)
            m_listener();
    }

    std::atomic<int> m_nRunning{0};
    std::atomic<bool> m_workerAlive{false};
    std::function<void()> m_listener;
};
