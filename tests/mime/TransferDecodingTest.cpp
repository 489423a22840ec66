#include "mime/TransferDecoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using mime::transfer::Encoding;

struct DecodingCase {
    const char *name;
    Encoding encoding;
    QByteArray encoded;
    QByteArray expected;
};

class TransferDecode : public testing::TestWithParam<DecodingCase> {};

TEST_P(TransferDecode, YieldsWhatCanBeRead)
{
    EXPECT_EQ(mime::transfer::decode(GetParam().encoded, GetParam().encoding), GetParam().expected);
}

const DecodingCase kDecodingCases[] = {
    {"base64_lines", Encoding::Base64, "YWJj\r\nZGVm\r\n", "abcdef"},
    {"base64_stray_characters_skipped", Encoding::Base64, "YW!!Jj\n*ZA==", "abcd"},
    {"base64_missing_padding", Encoding::Base64, "YWJjZA", "abcd"},
    {"base64_truncated_group", Encoding::Base64, "YWJjZ", "abc"},
    {"base64_padding_in_the_middle", Encoding::Base64, "YWI=ZGVm", "abdef"},
    {"base64_only_garbage", Encoding::Base64, "!!!\x01\xFF", ""},
    {"base64_footer_after_padding_dropped", Encoding::Base64,
     "PGI+eDwvYg==\r\n\r\n____\r\nList footer, https://lists.example.com/\r\n", "<b>x</b"},
    {"base64_letters_after_padding_dropped", Encoding::Base64, "YWI=\r\nGarbage\r\n", "ab"},
    {"base64_whole_groups_after_padding_kept", Encoding::Base64, "YWI=\r\nZGVm\r\n", "abdef"},
    {"qp_soft_breaks", Encoding::QuotedPrintable, "long=\r\nline=\n end", "longline end"},
    {"qp_soft_break_with_trailing_blanks", Encoding::QuotedPrintable, "a= \t\r\nb", "ab"},
    {"qp_lower_case_hex", Encoding::QuotedPrintable, "caf=c3=a9", "caf\xC3\xA9"},
    {"qp_invalid_escapes_kept", Encoding::QuotedPrintable, "a=ZZb =4 c=", "a=ZZb =4 c"},
    {"qp_line_breaks_kept", Encoding::QuotedPrintable, "a\r\nb", "a\r\nb"},
    {"qp_underscore_kept_in_bodies", Encoding::QuotedPrintable, "a_b", "a_b"},
    {"uuencode", Encoding::Uuencode, "begin 644 abc.txt\n#86)C\n`\nend\n", "abc"},
    {"uuencode_without_begin_unchanged", Encoding::Uuencode, "#86)C\n", "#86)C\n"},
    // Blanks lost at the end of a line: the line reads as if they were there.
    {"uuencode_trimmed_line", Encoding::Uuencode, "begin 644 a\n#84!\n#86)C\n\nend\n", "a@@abc"},
    {"uuencode_crlf_lines", Encoding::Uuencode, "begin 644 a\r\n#86)C\r\n`\r\nend\r\n", "abc"},
    {"identity", Encoding::Identity, "as is=20", "as is=20"},
};

INSTANTIATE_TEST_SUITE_P(Transfer, TransferDecode, testing::ValuesIn(kDecodingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Groups of four, and runs of 32 characters, are decoded whole where they can be: a
// break or a stray character at any place within a group or a run, or between them,
// must not shift a single bit. Runs as long as a mail line and one unbroken run take
// the wide path through every byte value.
TEST(TransferDecoding, Base64BrokenAtEveryOffset)
{
    QByteArray payload;
    // Because 7 is odd, i * 7 runs through all 256 byte values in each block of 256, and i / 256
    // shifts the next block by one so that the blocks differ.
    for (int i = 0; i < 3 * 256; ++i)
        payload.append(char(i * 7 + i / 256));
    for (int cut = 0; cut < 3; ++cut) {
        // The payload has 768 bytes, a multiple of three: cut 0 needs no padding, cut 1 needs one
        // sign and cut 2 needs two.
        const QByteArray data = payload.chopped(cut); // padding of two, one and none
        const QByteArray encoded = data.toBase64();
        // The encoded text is 1024 characters long for each cut, so 4096 leaves it in one piece.
        // The values around 4, 8, 32 and 64 put the gaps just before, at or after those limits.
        for (int every : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 63, 65, 76, 4096}) {
            for (const QByteArray &gap : {QByteArray("\r\n"), QByteArray(" "), QByteArray("!*")}) {
                QByteArray broken;
                // The last piece may be shorter, and a gap follows it too, so stray characters
                // after the padding are covered as well.
                for (qsizetype i = 0; i < encoded.size(); i += every)
                    broken += encoded.mid(i, every) + gap;
                EXPECT_EQ(mime::transfer::decode(broken, Encoding::Base64), data)
                    << "cut " << cut << ", a gap every " << every << ": "
                    << broken.left(40).constData();
            }
        }
    }
}

TEST(TransferDecoding, EncodingNames)
{
    using mime::transfer::encodingFromName;
    EXPECT_EQ(encodingFromName("Base64"), Encoding::Base64);
    // Blanks around the name and a comment after it are ignored.
    EXPECT_EQ(encodingFromName(" quoted-printable (comment)"), Encoding::QuotedPrintable);
    EXPECT_EQ(encodingFromName("x-uuencode"), Encoding::Uuencode);
    EXPECT_EQ(encodingFromName("7bit"), Encoding::Identity);
    // The name has to match as a whole; one that is not known means the bytes are left as they
    // are.
    EXPECT_EQ(encodingFromName("base64x"), Encoding::Identity);
}

TEST(TransferDecoding, CompleteBase64)
{
    using mime::transfer::isCompleteBase64;
    EXPECT_TRUE(isCompleteBase64("YWI="));
    // Blanks do not count, so these are the four characters of one full group.
    EXPECT_TRUE(isCompleteBase64("YW Jj"));
    EXPECT_TRUE(isCompleteBase64(""));
    // The lenient decoder accepts missing padding, but here it makes the text incomplete.
    EXPECT_FALSE(isCompleteBase64("YW"));
    // Padding may not be followed by a letter within its group.
    EXPECT_FALSE(isCompleteBase64("YW=j"));
    EXPECT_FALSE(isCompleteBase64("Y==="));
}

TEST(TransferDecoding, PlainlyNotBase64)
{
    using mime::transfer::plainlyNotBase64;
    EXPECT_TRUE(plainlyNotBase64("Hello Bob,\r\nthis was never base64.\r\n"));
    // Both lines decode to readable text, yet their own characters and lengths fit base64, and
    // that is what counts.
    EXPECT_FALSE(plainlyNotBase64("SGVsbG8gQm9i\r\nLCB0aGlzIGlz\r\n"));
    // A footer after the padding does not make real base64 look like text.
    EXPECT_FALSE(plainlyNotBase64("PGI+eDwvYg==\r\n-- \r\nfooter line one\r\nfooter two\r\n"));
    EXPECT_FALSE(plainlyNotBase64(""));
}

} // namespace
