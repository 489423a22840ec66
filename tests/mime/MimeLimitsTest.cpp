/*
 * Holds the MIME reader to its limits on nesting, parts and header fields: input that just reaches
 * a limit must be read whole, input beyond it must be cut, and wasTruncated() tells the two apart.
 * The inputs are built in memory from the limit constants, so they follow when a constant changes.
 * What was read before the cut must stay usable.
 */
#include "mime/MimeLimits.h"
#include "MimeFixtures.h"
#include "mime/MimeMessage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using mime::MimeMessage;
using mimefixtures::nestedMultiparts;
namespace limits = mime::limits;

TEST(MimeLimits, NestingUpToTheLimitIsRead)
{
    const MimeMessage message(nestedMultiparts(limits::kMaxNestingDepth));
    EXPECT_FALSE(message.wasTruncated());
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_EQ(message.content(0), "innermost");
}

TEST(MimeLimits, NestingBeyondTheLimitIsCut)
{
    const MimeMessage message(nestedMultiparts(limits::kMaxNestingDepth + 1));
    EXPECT_TRUE(message.wasTruncated());
    EXPECT_EQ(message.header("Subject").value_or("?"), "deep");
    // The innermost text is not reached; the multipart at which reading stopped stands as the
    // single leaf.
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_EQ(message.leaves()[0].mainType, "multipart");
}

TEST(MimeLimits, NestedMessagesCountTowardsTheDepth)
{
    QByteArray bytes = "Subject: outer\n";
    for (int i = 0; i < limits::kMaxNestingDepth + 1; ++i)
        bytes += "Content-Type: message/rfc822\n\nSubject: level " + QByteArray::number(i) + "\n";
    bytes += "\nbody\n";
    const MimeMessage message(bytes);
    EXPECT_TRUE(message.wasTruncated());
    ASSERT_EQ(message.leaves().size(), 1u);
    // An enclosed message is a leaf itself and its inner levels are not listed, so the outermost
    // one shows, with its own subject.
    EXPECT_EQ(message.leaves()[0].contentType, "message/rfc822");
    EXPECT_EQ(message.leaves()[0].enclosedSubject, "level 0");
}

QByteArray manyParts(int count)
{
    QByteArray bytes = "Subject: parts\nContent-Type: multipart/mixed; boundary=p\n\n";
    for (int i = 0; i < count; ++i)
        bytes += "--p\n\n" + QByteArray::number(i) + "\n";
    return bytes + "--p--\n";
}

TEST(MimeLimits, PartsUpToTheLimitAreRead)
{
    // The multipart itself is one of the parts.
    const MimeMessage message(manyParts(limits::kMaxParts - 1));
    EXPECT_FALSE(message.wasTruncated());
    ASSERT_EQ(message.leaves().size(), std::size_t(limits::kMaxParts - 1));
    // Leaves count from 0, so the last of kMaxParts - 1 leaves has index kMaxParts - 2, which is
    // also the number in its body.
    EXPECT_EQ(message.content(limits::kMaxParts - 2), QByteArray::number(limits::kMaxParts - 2));
}

TEST(MimeLimits, PartsBeyondTheLimitAreCut)
{
    const MimeMessage message(manyParts(limits::kMaxParts + 50));
    EXPECT_TRUE(message.wasTruncated());
    // The multipart takes one of the kMaxParts places, which leaves one fewer for its children.
    ASSERT_EQ(message.leaves().size(), std::size_t(limits::kMaxParts - 1));
    EXPECT_EQ(message.content(0), "0");
}

/// `count` header fields, the last one "X-Last".
QByteArray manyFields(int count)
{
    QByteArray bytes = "Subject: fields\n";
    // Starts at 2 because Subject and X-Last count as well: for 5 fields the loop adds 2, 3 and 4.
    for (int i = 2; i < count; ++i)
        bytes += "X-F: " + QByteArray::number(i) + "\n";
    return bytes + "X-Last: here\n\nbody\n";
}

TEST(MimeLimits, HeaderFieldsUpToTheLimitAreRead)
{
    const MimeMessage message(manyFields(limits::kMaxHeaderFields));
    EXPECT_FALSE(message.wasTruncated());
    EXPECT_EQ(message.header("X-Last").value_or("?"), "here");
    EXPECT_EQ(message.content(0), "body\n");
}

TEST(MimeLimits, HeaderFieldsBeyondTheLimitAreCut)
{
    const MimeMessage message(manyFields(limits::kMaxHeaderFields + 1));
    EXPECT_TRUE(message.wasTruncated());
    EXPECT_EQ(message.header("Subject").value_or("?"), "fields");
    // With one field too many, the last one is the field that falls to the cut.
    EXPECT_FALSE(message.header("X-Last").has_value());
}

} // namespace
