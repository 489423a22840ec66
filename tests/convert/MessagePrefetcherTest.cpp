// Reading ahead: messages come out in the folder's order whatever their sizes, large
// ones included, and a folder can be dropped while the reader waits to parse one.

#include "support/RunFixture.h"

#include "convert/CEmlConverter.h"
#include "convert/MemoDraft.h"
#include "convert/MessagePrefetcher.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

namespace {

/// A message of about `bytes` bytes: its body is padding after the headers.
QByteArray sizedMessage(int n, qint64 bytes)
{
    QByteArray message = runtest::message(n);
    message += QByteArray(std::max<qint64>(0, bytes - message.size()), 'x');
    return message;
}

class PrefetcherTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Small and large messages mixed, large ones next to each other too.
        const qint64 large = MessagePrefetcher::kLargeMessageBytes + 1000;
        const QList<qint64> sizes{200, large, large, 300, 400, large, 500, 600, 700, large, 800};
        for (int i = 0; i < sizes.size(); ++i)
            testsupport::writeFile(
                m_dir.filePath(QStringLiteral("%1.eml").arg(i, 2, 10, QLatin1Char('0'))),
                sizedMessage(i, sizes.at(i)));
        m_sizes = sizes;
        QString error;
        m_folder = std::make_shared<EmlSourceFolder>();
        ASSERT_TRUE(m_folder->open(m_dir.path(), {}, &error)) << error.toStdString();
        ASSERT_TRUE(m_folder->list(&m_entries, &error)) << error.toStdString();
        ASSERT_EQ(m_entries.size(), sizes.size());
    }

    QTemporaryDir m_dir;
    QList<qint64> m_sizes;
    std::shared_ptr<EmlSourceFolder> m_folder;
    QList<EmlSourceFolder::Entry> m_entries;
    CEmlConverter m_engine;
};

TEST_P(PrefetcherTest, HandsOutEveryMessageInOrder)
{
    MessagePrefetcher prefetcher(m_engine, GetParam());
    for (int round = 0; round < 2; ++round) { // a second folder after the first
        prefetcher.begin(m_folder, m_entries);
        for (int i = 0; i < m_entries.size(); ++i) {
            std::optional<MessagePrefetcher::Prepared> next = prefetcher.take();
            ASSERT_TRUE(next.has_value()) << i;
            EXPECT_EQ(next->entry.name, m_entries.at(i).name);
            EXPECT_EQ(next->size, m_sizes.at(i));
            ASSERT_TRUE(next->draft);
            EXPECT_EQ(next->draft->subject.value_or(QString()),
                      QStringLiteral("Message %1").arg(i));
            prefetcher.release(std::move(*next));
        }
        EXPECT_FALSE(prefetcher.take().has_value());
    }
}

TEST_P(PrefetcherTest, DroppingAFolderWhileALargeMessageWaitsDoesNotHang)
{
    MessagePrefetcher prefetcher(m_engine, GetParam());
    prefetcher.begin(m_folder, m_entries);
    std::optional<MessagePrefetcher::Prepared> first = prefetcher.take();
    std::optional<MessagePrefetcher::Prepared> second = prefetcher.take(); // large, held
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->size, m_sizes.at(1));
    // The next large one may be read but must wait to be parsed; drop the folder now.
    prefetcher.cancel();
    EXPECT_FALSE(prefetcher.take().has_value());
    prefetcher.begin(m_folder, m_entries);
    std::optional<MessagePrefetcher::Prepared> again = prefetcher.take();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->entry.name, m_entries.first().name);
}

INSTANTIATE_TEST_SUITE_P(Depth, PrefetcherTest,
                         ::testing::Values(0, 1, MessagePrefetcher::kDefaultDepth),
                         [](const auto &info) { return "depth_" + std::to_string(info.param); });

} // namespace
