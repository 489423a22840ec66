#pragma once

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/// @short Prepares the items 0..count-1 of a sequence (a folder's files, read and parsed)
/// ahead of the caller on worker threads of its own, and hands them out strictly in order.
///
/// At most `window` items are being prepared or wait to be taken. Optional byte bounds:
/// no new item starts while the items waiting and the one last taken came from `maxBytes`
/// or more (large items not counted), and an item of `largeBytes` or more is finished alone, or
/// beside other large ones only while all of them together are no larger than the largest that went
/// on so far (see Gate). A stop test is asked before each item is started; once it says stop,
/// nothing more starts and take() ends after what was already started. With no threads, each item
/// is prepared on the caller's thread inside take().
///
/// Taken items may be handed back with release(), to be freed on a worker thread, whose
/// memory they are. One caller at a time uses begin/take/release/cancel.
template <typename Result> class ReadAhead {
public:
    struct Limits {
        int threads = 1;       ///< worker threads; 0: prepare on the caller's thread
        qsizetype window = 8;  ///< items in flight beyond the one last taken
        qint64 maxBytes = 0;   ///< 0: no byte bound
        qint64 largeBytes = 0; ///< 0: no item counts as large
    };

    /// Given to the prepare function: it reports the item's size once the item is read,
    /// before the costly part.
    class Gate {
    public:
        /// Records `bytes` for the byte bounds. A large item waits here for its turn (see
        /// largeMayGoOn).
        /// False when the work was dropped meanwhile (cancel): then return without
        /// finishing.
        bool admit(qint64 bytes);

    private:
        friend class ReadAhead;
        Gate(ReadAhead *owner, quint64 generation, qsizetype index)
            : m_owner(owner), m_generation(generation), m_index(index)
        {
        }
        ReadAhead *m_owner; ///< null on the caller's thread: nothing to wait for
        quint64 m_generation;
        qsizetype m_index;
        qint64 m_bytes = 0;
        bool m_large = false;
    };

    /// Prepares item `index` on worker `worker` (0..threads-1; 0 on the caller's thread),
    /// so a worker may keep state of its own (a reader, a buffer).
    using Prepare = std::function<Result(qsizetype index, int worker, Gate &gate)>;
    using StopTest = std::function<bool()>;

    explicit ReadAhead(Limits limits, StopTest stop = {})
        : m_limits(limits), m_stop(std::move(stop))
    {
        m_limits.threads = std::max(0, m_limits.threads);
        m_limits.window = std::max<qsizetype>(1, m_limits.window);
        for (int i = 0; i < m_limits.threads; ++i)
            m_threads.emplace_back([this, i] { threadLoop(i); });
    }

    ~ReadAhead()
    {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
            ++m_generation;
        }
        m_toReader.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    /// Starts on items 0..count-1; whatever was left of the previous sequence is dropped.
    void begin(qsizetype count, Prepare prepare)
    {
        cancel();
        {
            std::lock_guard guard(m_lock);
            m_prepare = std::make_shared<const Prepare>(std::move(prepare));
            m_count = count;
        }
        m_toReader.notify_all();
    }

    /// The next item; none after the last one, or once the stop test stopped the reading.
    /// Waits while it is prepared. Calling it again says the caller is done with the
    /// previous one.
    std::optional<Result> take()
    {
        std::unique_lock guard(m_lock);
        const bool heldBytesFreed = m_heldBytes != 0;
        m_heldBytes = 0;
        if (!m_prepare || m_nextToTake >= m_count)
            return std::nullopt;
        if (m_threads.empty()) {
            if (m_stop && m_stop())
                return std::nullopt;
            const std::shared_ptr<const Prepare> prepare = m_prepare;
            const qsizetype index = m_nextToTake++;
            guard.unlock();
            Gate gate(nullptr, 0, index);
            return (*prepare)(index, 0, gate);
        }
        if (heldBytesFreed) { // unless release() said so already
            guard.unlock();
            m_toReader.notify_all(); // the bytes held are free again
            guard.lock();
        }
        m_toTaker.wait(guard, [this] {
            return m_ready.count(m_nextToTake) != 0 ||
                   (m_stopped && m_nextToTake >= m_nextToPrepare);
        });
        const auto found = m_ready.find(m_nextToTake);
        if (found == m_ready.end())
            return std::nullopt;
        std::optional<Result> next = std::move(found->second.result);
        m_readyBytes -= budgeted(found->second.bytes);
        m_heldBytes = found->second.bytes;
        m_ready.erase(found);
        ++m_nextToTake;
        guard.unlock();
        m_toReader.notify_all(); // room for one more
        return next;
    }

    /// Hands an item back once the caller is done with it; it is freed on a worker thread.
    void release(Result &&done)
    {
        if (m_threads.empty())
            return; // there is no other thread: `done` is freed here
        {
            std::lock_guard guard(m_lock);
            m_heldBytes = 0;
            m_spent.push_back(std::move(done));
        }
        m_toReader.notify_all();
    }

    /// Drops what is left of the current sequence. Returns once no worker works on it.
    void cancel()
    {
        std::map<qsizetype, Slot> dropped; // freed outside the lock
        std::unique_lock guard(m_lock);
        ++m_generation;
        m_prepare.reset();
        m_count = 0;
        dropped.swap(m_ready);
        m_largeWaiting.clear(); // their workers see the new generation and give up
        m_unsized.clear();
        m_readyBytes = 0;
        m_heldBytes = 0;
        m_nextToPrepare = 0;
        m_nextToTake = 0;
        m_stopped = false;
        guard.unlock();
        m_toReader.notify_all(); // a worker waiting to finish a large item gives up
        guard.lock();
        m_toTaker.wait(guard, [this] { return m_busy == 0; });
    }

private:
    struct Slot {
        std::optional<Result> result;
        qint64 bytes = 0;
    };

    bool mayStartNext() const
    {
        // With nothing in flight any item may start, however large.
        return m_prepare && !m_stopped && m_nextToPrepare < m_count &&
               m_nextToPrepare - m_nextToTake < m_limits.window &&
               (m_limits.maxBytes <= 0 || m_readyBytes + budgeted(m_heldBytes) < m_limits.maxBytes);
    }

    /// What an item's bytes count towards `maxBytes`. A large one counts nothing: the
    /// large items have a bound of their own, and while one was being finished the
    /// small ones went on reading ahead beside it, in its largest form; holding it
    /// finished (or handing it over) then stops nothing.
    qint64 budgeted(qint64 bytes) const { return isLarge(bytes) ? 0 : bytes; }

    bool isLarge(qint64 bytes) const
    {
        return m_limits.largeBytes > 0 && bytes >= m_limits.largeBytes;
    }

    /// Bytes of the large items held, ready, or being finished.
    qint64 largeBytesInFlight() const
    {
        qint64 bytes = isLarge(m_heldBytes) ? m_heldBytes : 0;
        for (const auto &[index, slot] : m_ready)
            if (isLarge(slot.bytes))
                bytes += slot.bytes;
        return bytes + m_largeBuildingBytes;
    }

    /// Whether large item `index` of `bytes` may be finished now. An earlier large item
    /// waiting for its turn, or an earlier item whose size is not known yet, goes first,
    /// so two later ones do not both go on when the one before them is done. Then it
    /// goes on alone, or beside the large items in flight when all of them together are
    /// no larger than the largest item that has gone on so far: what they need together
    /// was needed once already, by that one, so the peak stays where it was, and the
    /// caller can work on one large item while the next one is prepared.
    bool largeMayGoOn(qsizetype index, qint64 bytes) const
    {
        const auto earlier = [index](qsizetype other) { return other < index; };
        if (std::any_of(m_largeWaiting.begin(), m_largeWaiting.end(), earlier) ||
            std::any_of(m_unsized.begin(), m_unsized.end(), earlier))
            return false;
        const qint64 inFlight = largeBytesInFlight();
        return inFlight == 0 || inFlight + bytes <= m_largestGoneOn;
    }

    /// Item `index` of generation `generation` has told its size, or ended without:
    /// a large item after it may no longer need to wait for it. Under the lock; true
    /// when a large item waits and should be woken.
    bool markSized(quint64 generation, qsizetype index)
    {
        if (generation != m_generation)
            return false; // the list belongs to a later sequence now
        const auto found = std::find(m_unsized.begin(), m_unsized.end(), index);
        if (found == m_unsized.end())
            return false;
        m_unsized.erase(found);
        return !m_largeWaiting.empty();
    }

    void freeSpent(std::unique_lock<std::mutex> &guard)
    {
        std::vector<Result> spent;
        spent.swap(m_spent);
        guard.unlock();
        spent.clear();
        guard.lock();
    }

    void threadLoop(int worker)
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            m_toReader.wait(guard, [this] { return m_quit || !m_spent.empty() || mayStartNext(); });
            if (!m_spent.empty()) {
                freeSpent(guard);
                continue;
            }
            if (m_quit)
                return;
            if (m_stop && m_stop()) {
                m_stopped = true;
                m_toTaker.notify_all();
                continue;
            }
            std::shared_ptr<const Prepare> prepare = m_prepare;
            const qsizetype index = m_nextToPrepare++;
            Gate gate(this, m_generation, index);
            if (m_limits.largeBytes > 0)
                m_unsized.push_back(index);
            ++m_busy;
            guard.unlock();

            std::optional<Result> result((*prepare)(index, worker, gate));
            prepare.reset(); // what the sequence holds is the caller's once cancel returns

            guard.lock();
            --m_busy;
            // An item that ended without telling its size (it could not be read, say).
            const bool wakeLarge = markSized(gate.m_generation, index);
            if (gate.m_large) {
                m_largeBuilding.erase(
                    std::find(m_largeBuilding.begin(), m_largeBuilding.end(), index));
                m_largeBuildingBytes -= gate.m_bytes;
            }
            if (gate.m_generation == m_generation) {
                m_ready.emplace(index, Slot{std::move(result), gate.m_bytes});
                m_readyBytes += budgeted(gate.m_bytes);
            }
            guard.unlock();
            m_toTaker.notify_all(); // an item is ready, or a cancel may go on
            // A finished item lets another worker on only when it was a large one; every
            // other wake-up here was a thread woken to go back to sleep.
            if (gate.m_large || wakeLarge)
                m_toReader.notify_all();
            result.reset(); // an item of a sequence dropped meanwhile is freed here, unlocked
            guard.lock();
        }
    }

    Limits m_limits;
    StopTest m_stop;

    std::mutex m_lock;
    std::condition_variable m_toReader; ///< work, room, items to free, or quit
    std::condition_variable m_toTaker;  ///< an item is ready, the reading stopped, or idle
    std::shared_ptr<const Prepare> m_prepare;
    qsizetype m_count = 0;
    qsizetype m_nextToPrepare = 0;
    qsizetype m_nextToTake = 0;
    std::map<qsizetype, Slot> m_ready;      ///< prepared items by index
    std::vector<qsizetype> m_largeBuilding; ///< large items admitted and being finished
    qint64 m_largeBuildingBytes = 0;        ///< their bytes
    /// The largest item that went on, over every sequence: it bounds the large ones that
    /// may be in flight together.
    qint64 m_largestGoneOn = 0;
    std::vector<qsizetype> m_largeWaiting; ///< large items of this sequence not yet admitted
    /// Items of this sequence started but whose size is not known yet: any of them may
    /// be large, so a large item after them waits until they have said.
    std::vector<qsizetype> m_unsized;
    std::vector<Result> m_spent; ///< handed back, to be freed by a worker
    qint64 m_readyBytes = 0;     ///< bytes of the ready items that count towards maxBytes
    qint64 m_heldBytes = 0;      ///< bytes of the item last taken, until released or the next take
    quint64 m_generation = 0;    ///< bumped on every begin/cancel; stale work is thrown away
    int m_busy = 0;
    bool m_stopped = false; ///< the stop test said stop
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

template <typename Result> bool ReadAhead<Result>::Gate::admit(qint64 bytes)
{
    m_bytes = bytes;
    if (!m_owner || m_owner->m_limits.largeBytes <= 0)
        return true;
    ReadAhead &owner = *m_owner;
    std::unique_lock guard(owner.m_lock);
    const bool wakeLarge = owner.markSized(m_generation, m_index);
    if (!owner.isLarge(bytes)) {
        guard.unlock();
        if (wakeLarge)
            owner.m_toReader.notify_all();
        return true;
    }
    // Its finished form is several times its size: it waits for room among the large
    // items in flight.
    if (m_generation != owner.m_generation)
        return false;
    owner.m_largeWaiting.push_back(m_index);
    for (;;) {
        owner.m_toReader.wait(guard, [&] {
            return owner.m_quit || m_generation != owner.m_generation || !owner.m_spent.empty() ||
                   owner.largeMayGoOn(m_index, bytes);
        });
        const bool current = !owner.m_quit && m_generation == owner.m_generation;
        if (current && !owner.m_spent.empty() && !owner.largeMayGoOn(m_index, bytes)) {
            owner.freeSpent(guard);
            continue;
        }
        if (!current)
            return false; // the sequence was dropped, and its waiting list with it
        owner.m_largeWaiting.erase(
            std::find(owner.m_largeWaiting.begin(), owner.m_largeWaiting.end(), m_index));
        owner.m_largeBuilding.push_back(m_index);
        owner.m_largeBuildingBytes += bytes;
        owner.m_largestGoneOn = std::max(owner.m_largestGoneOn, bytes);
        m_large = true;
        // A later large item that waited for this one to go first may now go beside it.
        const bool othersWait = !owner.m_largeWaiting.empty();
        guard.unlock();
        if (othersWait)
            owner.m_toReader.notify_all();
        return true;
    }
}
