#include "app/WorkerSlot.h"

#include "core/RunState.h"

#include <QCoreApplication>

#include <chrono>

namespace {
/// How long join() waits for the worker between two rounds of delivering calls.
constexpr std::chrono::milliseconds kJoinPollInterval{10};
} // namespace

WorkerSlot::WorkerSlot(RunState &state) : m_state(state) {}

WorkerSlot::~WorkerSlot()
{
    join();
}

bool WorkerSlot::start(std::function<void()> procedure)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous worker has returned; reap its thread
    // Both indications change together under the lock, here and when the worker ends,
    // so the refusal test (alive) and this test (running) never disagree.
    m_running = true;
    m_state.setWorkerAlive(true);
    m_thread = std::thread([this, procedure = std::move(procedure)] {
        procedure();
        std::lock_guard guard(m_mutex);
        m_running = false;
        m_state.setWorkerAlive(false);
        m_finished.notify_all();
    });
    return true;
}

bool WorkerSlot::isAlive() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void WorkerSlot::join()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        return; // a worker never joins itself
    std::unique_lock lock(m_mutex);
    while (m_running) {
        lock.unlock();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        m_finished.wait_for(lock, kJoinPollInterval, [this] { return !m_running; });
    }
    lock.unlock();
    m_thread.join();
}
