// Reading ahead with a bound on large items: however many workers there are, and
// however the large items fall, the large ones in flight together are never more than
// the largest that went on alone; and a large item held does not stop the small ones.

#include "store/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

/// A flag one thread raises and another waits for. The wait gives up after a long
/// while only so that a reader that never lets the flag be raised fails the test
/// instead of hanging it.
class Signal {
public:
    void raise()
    {
        {
            std::lock_guard guard(m_lock);
            m_raised = true;
        }
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return m_raised; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_raised = false;
};

/// What the large items of a test hold at once, and the most they ever held together.
class InFlight {
public:
    void add(qint64 amount)
    {
        const qint64 now = m_now += amount;
        qint64 most = m_most.load();
        while (now > most && !m_most.compare_exchange_weak(most, now)) {
        }
    }
    void remove(qint64 amount) { m_now -= amount; }
    qint64 most() const { return m_most.load(); }

private:
    std::atomic<qint64> m_now{0};
    std::atomic<qint64> m_most{0};
};

/// Takes every item, checks they come in order and that none follows the last. A large
/// one leaves `inFlight` before it is handed back: the reader learns so on release.
void takeEachInOrder(ReadAhead<qsizetype> &reader, const std::vector<qint64> &sizes, qint64 large,
                     InFlight &inFlight, const std::function<qint64(qint64)> &amountOf)
{
    for (qsizetype expected = 0; expected < qsizetype(sizes.size()); ++expected) {
        std::optional<qsizetype> item = reader.take();
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(*item, expected);
        if (sizes[*item] >= large)
            inFlight.remove(amountOf(sizes[*item]));
        reader.release(std::move(*item));
    }
    EXPECT_FALSE(reader.take().has_value());
}

TEST(ReadAhead, LargeItemsOfOneSizeGoOnOneAtATime)
{
    constexpr qint64 kLarge = 100;
    const std::vector<qint64> sizes{10, kLarge, kLarge, kLarge, 10, kLarge, 10, kLarge, kLarge};
    InFlight largeItems;
    const auto oneItem = [](qint64) { return qint64(1); };

    ReadAhead<qsizetype> reader({3, 8, 0, kLarge});
    reader.begin(qsizetype(sizes.size()),
                 [&](qsizetype index, int, ReadAhead<qsizetype>::Gate &gate) {
                     if (!gate.admit(sizes[index]))
                         return index;
                     if (sizes[index] >= kLarge) {
                         largeItems.add(oneItem(sizes[index]));
                         // Long enough for the other workers to reach their own large items.
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     }
                     return index;
                 });
    takeEachInOrder(reader, sizes, kLarge, largeItems, oneItem);
    EXPECT_EQ(largeItems.most(), 1);
}

TEST(ReadAhead, LargeItemsGoOnTogetherWhileNoLargerThanTheLargestSoFar)
{
    constexpr qint64 kLarge = 100;
    // The first goes on alone; the next three fit together in its room, the fifth not.
    const std::vector<qint64> sizes{300, 100, 100, 100, 250, 10};
    InFlight largeBytes;
    const auto itsBytes = [](qint64 size) { return size; };
    Signal secondBesideFirst;
    bool overlapped = false;

    ReadAhead<qsizetype> reader({3, 8, 0, kLarge});
    reader.begin(qsizetype(sizes.size()),
                 [&](qsizetype index, int, ReadAhead<qsizetype>::Gate &gate) {
                     if (!gate.admit(sizes[index]))
                         return index;
                     if (sizes[index] >= kLarge)
                         largeBytes.add(itsBytes(sizes[index]));
                     // Item 1 is finished only once item 2 went on beside it.
                     if (index == 2)
                         secondBesideFirst.raise();
                     if (index == 1)
                         overlapped = secondBesideFirst.wait();
                     return index;
                 });
    takeEachInOrder(reader, sizes, kLarge, largeBytes, itsBytes);
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(largeBytes.most(), 300);
}

TEST(ReadAhead, SmallItemsReadAheadWhileALargeOneIsHeld)
{
    constexpr qint64 kLarge = 100;
    const std::vector<qint64> sizes{200, 10, 10, 10};
    Signal lastPrepared;

    // The large item alone is four times the byte bound.
    ReadAhead<qsizetype> reader({1, 8, 50, kLarge});
    reader.begin(qsizetype(sizes.size()),
                 [&](qsizetype index, int, ReadAhead<qsizetype>::Gate &gate) {
                     if (gate.admit(sizes[index]) && index == qsizetype(sizes.size()) - 1)
                         lastPrepared.raise();
                     return index;
                 });
    std::optional<qsizetype> large = reader.take();
    ASSERT_EQ(large, 0);
    EXPECT_TRUE(lastPrepared.wait()); // while item 0 is still held
    reader.release(std::move(*large));
    for (qsizetype expected = 1; expected < qsizetype(sizes.size()); ++expected)
        EXPECT_EQ(reader.take(), expected);
    EXPECT_FALSE(reader.take().has_value());
}

} // namespace
