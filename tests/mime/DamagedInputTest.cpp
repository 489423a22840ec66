/*
 * Feeds damaged, cut and oversized input to MimeMessage and checks what can still be read from it.
 * A table pairs a builder for each input with whether a parser limit is expected to be hit, and
 * one parameterised test runs the same general checks on each row. The DamagedContent tests then
 * pin exact headers, leaf counts and decoded bytes for single inputs, some of which also appear in
 * the table.
 */
#include "MimeFixtures.h"
#include "mime/MimeMessage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using mime::MimeMessage;
using mimefixtures::fixture;
using mimefixtures::nestedMultiparts;

// Each turn completes the open header block with a message/rfc822 type and a blank line, then
// opens the next message's header. Depth 1 gives "Subject: deep", the type, a blank line, then
// "Subject: level 0".
QByteArray nestedMessages(int depth)
{
    QByteArray bytes = "Subject: deep\n";
    for (int i = 0; i < depth; ++i)
        bytes += "Content-Type: message/rfc822\n\nSubject: level " + QByteArray::number(i) + "\n";
    // The leading line break ends the last open header block, so "innermost" is body text.
    return bytes + "\ninnermost\n";
}

QByteArray binaryGarbage()
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20110315);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

struct DamagedCase {
    const char *name;
    // Called inside the test body, so the large inputs are built only when their case runs.
    std::function<QByteArray()> make;
    // The expected wasTruncated(), which is about the parser's limits and not about input that was
    // cut off: truncated_in_base64 expects false.
    bool limitReached;
};

class DamagedInput : public testing::TestWithParam<DamagedCase> {};

// Every damaged input parses: no crash, no hang, at least one leaf, every leaf readable.
TEST_P(DamagedInput, ParsesWithoutCrash)
{
    const QByteArray bytes = GetParam().make();
    const MimeMessage message(bytes);
    ASSERT_FALSE(message.leaves().empty());
    qsizetype total = 0;
    for (std::size_t i = 0; i < message.leaves().size(); ++i)
        total += message.content(i).size();
    // Decoding base64 or quoted-printable never lengthens data, so a larger sum would mean that
    // some bytes were handed out in more than one leaf.
    EXPECT_LE(total, bytes.size());
    EXPECT_EQ(message.wasTruncated(), GetParam().limitReached);
    // The results are dropped: these lookups only have to return, whatever the header block looks
    // like.
    message.header("Subject");
    message.header("From");
}

const DamagedCase kDamagedCases[] = {
    {"empty_file", [] { return QByteArray(); }, false},
    {"binary_garbage", binaryGarbage, false},
    {"truncated_in_base64", [] { return fixture("truncated-in-base64.eml"); }, false},
    {"truncated_in_header", [] { return QByteArray("Subject: cut\nContent-Type: multipart/mi"); },
     false},
    {"truncated_in_field_name", [] { return QByteArray("Subject: x\nContent-Ty"); }, false},
    {"missing_close_boundary", [] { return fixture("missing-close-boundary.eml"); }, false},
    {"headers_ended_by_boundary", [] { return fixture("headers-ended-by-boundary.eml"); }, false},
    {"endless_boundary_line",
     [] {
         const QByteArray boundary(1024 * 1024, 'x');
         return "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" + boundary +
                "\nno end";
     },
     false},
    {"boundary_is_a_prefix_of_another",
     [] {
         // "--ab" starts with the delimiter "--a", so a bare prefix comparison would mistake it
         // for one.
         return QByteArray(
             "Content-Type: multipart/mixed; boundary=a\n\n--a\n\none\n--ab\n\ntwo\n--a--\n");
     },
     false},
    {"empty_boundary_parts_flood",
     [] {
         // With an empty boundary the delimiter is just "--", so these 800,000 bytes offer 200,000
         // possible parts.
         return "Content-Type: multipart/mixed; boundary=\"\"\n\n" +
                QByteArray("--\n\n").repeated(200000);
     },
     true},
    {"nesting_10000_multiparts", [] { return nestedMultiparts(10000); }, true},
    {"nesting_10000_messages", [] { return nestedMessages(10000); }, true},
    {"header_line_5mb",
     [] { return "Subject: " + QByteArray(5 * 1024 * 1024, 'a') + "\n\nbody\n"; }, false},
    {"body_line_5mb_without_break",
     [] { return "Subject: x\n\n" + QByteArray(5 * 1024 * 1024, 'b'); }, false},
    {"invalid_base64_and_qp", [] { return fixture("invalid-base64-and-qp.eml"); }, false},
    {"nul_bytes", [] { return fixture("nul-bytes.eml"); }, false},
    {"only_nul_bytes", [] { return QByteArray(4096, '\0'); }, false},
    {"first_line_is_a_continuation", [] { return QByteArray(" folded: x\nSubject: y\n\nbody\n"); },
     false},
    {"bare_carriage_returns", [] { return QByteArray("Subject: a\rb\r\rbody\r"); }, false},
    {"only_line_breaks", [] { return QByteArray("\n\n\r\n\n"); }, false},
};

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Mime, DamagedInput, testing::ValuesIn(kDamagedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DamagedContent, TruncatedBase64YieldsWhatWasThere)
{
    const MimeMessage message(fixture("truncated-in-base64.eml"));
    ASSERT_EQ(message.leaves().size(), 2u);
    EXPECT_EQ(message.content(0), "first");
    EXPECT_EQ(message.leaves()[1].nameParam, "data.bin");
    // 92 bytes are nine full repeats and then "01".
    EXPECT_EQ(message.content(1), QByteArray("0123456789").repeated(20).left(92));
}

TEST(DamagedContent, MissingCloseBoundaryKeepsEveryPart)
{
    const MimeMessage message(fixture("missing-close-boundary.eml"));
    ASSERT_EQ(message.leaves().size(), 2u);
    EXPECT_EQ(message.content(0), "one");
    EXPECT_EQ(message.leaves()[1].nameParam, "two.txt");
    // The line break before a delimiter belongs to the delimiter, hence "one" above without it;
    // the last part runs to the end of the file and keeps its own.
    EXPECT_EQ(message.content(1), "two\n");
}

TEST(DamagedContent, InvalidEncodingsDecodeWhatTheyCan)
{
    const MimeMessage message(fixture("invalid-base64-and-qp.eml"));
    ASSERT_EQ(message.leaves().size(), 2u);
    // "=ZZ" and "=4" are not valid escapes and stay in the text as written.
    EXPECT_EQ(message.content(0), "broken =ZZ escape =4\nand a softbreak");
    EXPECT_EQ(message.content(1), "abcdefghijkl");
}

TEST(DamagedContent, NulBytesAreKept)
{
    const MimeMessage message(fixture("nul-bytes.eml"));
    // The explicit length, 6 + 1 + 5, carries the text past the NUL, where a plain literal would
    // end.
    EXPECT_EQ(message.header("Subject").value_or("?"), QString::fromLatin1("before\0after", 12));
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_EQ(message.content(0), QByteArray("body\0with\0nul\n", 14));
}

TEST(DamagedContent, HeaderBlockEndedByBoundaryGivesEmptyPart)
{
    const MimeMessage message(fixture("headers-ended-by-boundary.eml"));
    ASSERT_EQ(message.leaves().size(), 2u);
    EXPECT_EQ(message.leaves()[0].contentType, "text/plain");
    EXPECT_TRUE(message.content(0).isEmpty());
    EXPECT_EQ(message.content(1), "<p>two</p>");
}

TEST(DamagedContent, EmptyFileIsOneEmptyTextLeaf)
{
    // The braces matter: with parentheses this line would declare a function.
    const MimeMessage message{QByteArray()};
    EXPECT_FALSE(message.header("Subject").has_value());
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_TRUE(message.leaves()[0].isText());
    EXPECT_TRUE(message.content(0).isEmpty());
    EXPECT_FALSE(message.wasTruncated());
}

TEST(DamagedContent, FieldsBeforeACutFieldNameAreRead)
{
    const MimeMessage message(QByteArray("Subject: cut short\nFrom: a@example.org\nContent-Ty"));
    EXPECT_EQ(message.header("Subject").value_or("?"), "cut short");
    EXPECT_EQ(message.header("From").value_or("?"), "a@example.org");
    ASSERT_EQ(message.leaves().size(), 1u);
}

TEST(DamagedContent, BinaryFileIsKeptWhole)
{
    const QByteArray bytes = binaryGarbage();
    const MimeMessage message(bytes);
    ASSERT_EQ(message.leaves().size(), 1u);
    // Equality with the whole input means that no leading bytes were taken off as a header block.
    EXPECT_EQ(message.content(0), bytes);
}

} // namespace
