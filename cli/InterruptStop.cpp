/*
 * Turns a stop signal into a call of `onInterrupt` on a watcher thread, which sleeps in read() on
 * a pipe until a byte arrives. The constructor starts the thread and publishes the write end
 * before it installs the handlers, so the first signal already has a reader. The destructor puts
 * the earlier handlers back first, then ends the thread with a quit byte and joins it, and closes
 * the pipe last.
 */
#include "cli/InterruptStop.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr char kInterrupted = 'i';
constexpr char kQuit = 'q';

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = int(sizeof kStopSignals / sizeof kStopSignals[0]);

// The handler can reach only globals; one InterruptStop lives at a time.
std::atomic<int> g_writeEnd{-1};
struct sigaction g_previous[kStopSignalCount];

extern "C" void onSigint(int)
{
    // The write may change errno under the code that the signal interrupted, so it is saved and
    // put back.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const char byte = kInterrupted;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

InterruptStop::InterruptStop(std::function<void()> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt))
{
    if (::pipe2(m_pipe, O_CLOEXEC) != 0)
        return; // no Ctrl-C handling; the default action still ends the process
    m_thread = std::thread([this] { watch(); });
    g_writeEnd.store(m_pipe[1]);

    struct sigaction action {};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second Ctrl-C takes the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    m_installed = true;
    for (int i = 0; i < kStopSignalCount; ++i)
        m_installed = ::sigaction(kStopSignals[i], &action, &g_previous[i]) == 0 && m_installed;
}

InterruptStop::~InterruptStop()
{
    if (m_installed) {
        for (int i = 0; i < kStopSignalCount; ++i)
            ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    }
    g_writeEnd.store(-1);
    if (m_thread.joinable()) {
        // The quit byte wakes the blocked read; without it join() would not return.
        const char byte = kQuit;
        [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], &byte, 1);
        m_thread.join();
    }
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void InterruptStop::watch()
{
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(m_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kQuit)
            return;
        if (m_onInterrupt)
            m_onInterrupt();
    }
}
