#include "store/ContentHashAhead.h"

#include "store/ContentHash.h"
#include "store/Sha256Lanes.h"
#include "support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Bytes that differ from file to file and from block to block.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed) * 7919u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

struct Folder {
    std::shared_ptr<EmlSourceFolder> folder = std::make_shared<EmlSourceFolder>();
    QList<EmlSourceFolder::Entry> entries;

    explicit Folder(const ScratchTree &tree)
    {
        QString error;
        EXPECT_TRUE(folder->open(tree.root(), {}, &error)) << error.toStdString();
        EXPECT_TRUE(folder->list(&entries, &error)) << error.toStdString();
    }

    /// What a reading thread does: read the file, then ask for its digest.
    QByteArray askFor(ContentHashAhead &ahead, qsizetype index, QByteArray *bytes) const
    {
        FileIdentity identity;
        EXPECT_EQ(folder->read(entries.at(index), bytes, nullptr, nullptr, &identity),
                  EmlSourceFolder::ReadResult::Read);
        return ahead.digest(index, identity);
    }
};

class ContentHashAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Sha256Lanes::available())
            GTEST_SKIP() << "this processor has no vector lanes for SHA-256";
    }
};

// Lengths around the padding's edges (55/56: one padding block or two) and around the
// pieces a lane reads at a time, mixed so that lanes end and refill at different
// blocks, and so that the folder ends with a few lanes finished on one stream.
TEST_F(ContentHashAheadTest, EveryDigestIsTheOneStreamDigestOfTheBytesRead)
{
    const qsizetype chunk = qsizetype(ContentHashAhead::kChunkBytes);
    const QList<qsizetype> lengths = {0,
                                      1,
                                      55,
                                      56,
                                      57,
                                      63,
                                      64,
                                      65,
                                      119,
                                      120,
                                      128,
                                      1000,
                                      chunk - 1,
                                      chunk,
                                      chunk + 1,
                                      chunk + 56,
                                      3 * chunk + 7,
                                      300000};
    ScratchTree tree;
    const int files = 3 * int(lengths.size());
    for (int i = 0; i < files; ++i)
        tree.write(QStringLiteral("m%1.eml").arg(i, 3, 10, QLatin1Char('0')).toUtf8(),
                   pattern(lengths.at(i % lengths.size()), i));
    const Folder folder(tree);
    ASSERT_EQ(folder.entries.size(), files);

    ContentHashAhead ahead;
    // A folder dropped part-way leaves nothing behind for the next one.
    ahead.begin(folder.folder, folder.entries);
    QByteArray bytes;
    const QByteArray first = folder.askFor(ahead, 0, &bytes);
    EXPECT_EQ(first, contentSha256(bytes));
    ahead.cancel();

    ahead.begin(folder.folder, folder.entries);
    for (qsizetype i = 0; i < files; ++i) {
        const QByteArray digest = folder.askFor(ahead, i, &bytes);
        ASSERT_FALSE(digest.isNull()) << "file " << i << ", " << bytes.size() << " bytes";
        EXPECT_EQ(digest.toHex(), contentSha256(bytes).toHex())
            << "file " << i << ", " << bytes.size() << " bytes";
    }
}

TEST_F(ContentHashAheadTest, AFileThatChangedBetweenTheTwoReadsGetsNoDigest)
{
    ScratchTree tree;
    tree.write("a.eml", pattern(5000, 1));
    tree.write("b.eml", pattern(5000, 2));
    const Folder folder(tree);

    // The reader read "a" before it changed; the hashing sees the new bytes.
    QByteArray before;
    FileIdentity readBefore;
    ASSERT_EQ(folder.folder->read(folder.entries.at(0), &before, nullptr, nullptr, &readBefore),
              EmlSourceFolder::ReadResult::Read);
    tree.write("a.eml", pattern(6000, 3));

    ContentHashAhead ahead;
    ahead.begin(folder.folder, folder.entries);
    EXPECT_TRUE(ahead.digest(0, readBefore).isNull());
    // Nor is an unknown identity (the file changed while the reader read it) answered.
    EXPECT_TRUE(ahead.digest(1, FileIdentity()).isNull());

    ahead.begin(folder.folder, folder.entries);
    QByteArray bytes;
    const QByteArray second = folder.askFor(ahead, 1, &bytes);
    EXPECT_EQ(second, contentSha256(pattern(5000, 2)));
}

// A reader far behind the others (it should not happen: the read-ahead keeps them a few
// files apart) gets no digest rather than waiting for one that was dropped.
TEST_F(ContentHashAheadTest, AReaderFarBehindGetsNoDigestAndDoesNotWait)
{
    ScratchTree tree;
    const int files = int(ContentHashAhead::kLead) + 10;
    for (int i = 0; i < files; ++i)
        tree.write(QStringLiteral("m%1.eml").arg(i, 5, 10, QLatin1Char('0')).toUtf8(),
                   pattern(100, i));
    const Folder folder(tree);
    ASSERT_EQ(folder.entries.size(), files);

    ContentHashAhead ahead;
    ahead.begin(folder.folder, folder.entries);
    QByteArray bytes;
    const QByteArray last = folder.askFor(ahead, files - 1, &bytes);
    EXPECT_EQ(last, contentSha256(bytes));
    EXPECT_TRUE(folder.askFor(ahead, 0, &bytes).isNull());
    const QByteArray nextToLast = folder.askFor(ahead, files - 2, &bytes);
    EXPECT_EQ(nextToLast, contentSha256(bytes));
}

} // namespace
