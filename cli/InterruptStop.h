#pragma once

#include <functional>
#include <thread>

/// @short While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the running operation
/// to stop, as the window's Stop command does, instead of killing the process mid-write:
/// a service manager, `kill` or a closed terminal gets the stopped line, the counts and
/// a closed database.
///
/// The signal handler only writes one byte into a pipe (async-signal-safe); a small
/// thread reads it and calls `onInterrupt` in ordinary code. Each handler is installed
/// for one signal only, so a second signal of the same kind ends the process at once.
class InterruptStop {
public:
    explicit InterruptStop(std::function<void()> onInterrupt);
    ~InterruptStop();
    InterruptStop(const InterruptStop &) = delete;
    InterruptStop &operator=(const InterruptStop &) = delete;

private:
    void watch();

    std::function<void()> m_onInterrupt;
    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
    bool m_installed = false;
};
