#pragma once

#include <QString>

#include <atomic>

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
    void SetRunning(int value) { m_nRunning.store(value ? 1 : 0); }

    bool isWorkerAlive() const { return m_workerAlive.load(); }
    void setWorkerAlive(bool alive) { m_workerAlive.store(alive); }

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
    std::atomic<int> m_nRunning{0};
    std::atomic<bool> m_workerAlive{false};
};
