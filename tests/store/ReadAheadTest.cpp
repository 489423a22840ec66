// Reading ahead with a bound on large items: however many workers there are, and
// however the large items fall, only one of them is being prepared or held at a time.

#include "store/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(ReadAhead, OneLargeItemInFlightAtATime)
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

} // namespace
