// Reading ahead with a bound on large items: however many workers there are, and
// however the large items fall, the large ones in flight together are never more than
// the largest that went on alone; and a large item held does not stop the small ones.

#include "store/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

TEST(ReadAhead, LargeItemsOfOneSizeGoOnOneAtATime)
{
    constexpr qint64 kLarge = 100;
    const std::vector<qint64> sizes{10, kLarge, kLarge, kLarge, 10, kLarge, 10, kLarge, kLarge};
    std::atomic<int> largeInFlight{0};
    std::atomic<int> mostAtOnce{0};

    ReadAhead<qsizetype> reader({3, 8, 0, kLarge});
    reader.begin(qsizetype(sizes.size()),
                 [&](qsizetype index, int, ReadAhead<qsizetype>::Gate &gate) {
                     if (!gate.admit(sizes[index]))
                         return index;
                     if (sizes[index] >= kLarge) {
                         const int now = ++largeInFlight;
                         int most = mostAtOnce.load();
                         while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
                         }
                         // Long enough for the other workers to reach their own large items.
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     }
                     return index;
                 });
    for (qsizetype expected = 0; expected < qsizetype(sizes.size()); ++expected) {
        std::optional<qsizetype> item = reader.take();
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(*item, expected);
        if (sizes[*item] >= kLarge)
            --largeInFlight; // done with it; the reader learns so on release
        reader.release(std::move(*item));
    }
    EXPECT_FALSE(reader.take().has_value());
    EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(ReadAhead, LargeItemsGoOnTogetherWhileNoLargerThanTheLargestSoFar)
{
    constexpr qint64 kLarge = 100;
    // The first goes on alone; the next three fit together in its room, the fifth not.
    const std::vector<qint64> sizes{300, 100, 100, 100, 250, 10};
    std::atomic<qint64> largeBytes{0};
    std::atomic<qint64> mostAtOnce{0};
    Signal secondBesideFirst;
    bool overlapped = false;

    ReadAhead<qsizetype> reader({3, 8, 0, kLarge});
    reader.begin(qsizetype(sizes.size()),
                 [&](qsizetype index, int, ReadAhead<qsizetype>::Gate &gate) {
                     if (!gate.admit(sizes[index]))
                         return index;
                     if (sizes[index] >= kLarge) {
                         const qint64 now = largeBytes += sizes[index];
                         qint64 most = mostAtOnce.load();
                         while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
                         }
                     }
                     // Item 1 is finished only once item 2 went on beside it.
                     if (index == 2)
                         secondBesideFirst.raise();
                     if (index == 1)
                         overlapped = secondBesideFirst.wait();
                     return index;
                 });
    for (qsizetype expected = 0; expected < qsizetype(sizes.size()); ++expected) {
        std::optional<qsizetype> item = reader.take();
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(*item, expected);
        if (sizes[*item] >= kLarge)
            largeBytes -= sizes[*item]; // done with it; the reader learns so on release
        reader.release(std::move(*item));
    }
    EXPECT_FALSE(reader.take().has_value());
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(mostAtOnce.load(), 300);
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
