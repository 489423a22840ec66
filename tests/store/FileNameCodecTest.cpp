/*
 * Checks that a folder name survives the trip from raw bytes to QString and back, whether or not
 * the bytes are valid UTF-8. One parameterised test decodes each sample, encodes the result and
 * compares bytes. A separate test pins the form that undecodable bytes take in the text.
 */
#include "store/FileNameCodec.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

struct NameCase {
    const char *name;
    QByteArray bytes;
    bool validUtf8;
};

class FileNameCodecRoundTrip : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameCodecRoundTrip, GivesBackTheSameBytes)
{
    const NameCase &c = GetParam();
    const QString text = FileNameCodec::decode(c.bytes);
    EXPECT_EQ(FileNameCodec::encode(text), c.bytes);
    // For an invalid sample, plain QString::fromUtf8 puts in replacement characters and cannot
    // give the bytes back, so the codec's output must differ from that lossy trip.
    if (c.validUtf8)
        EXPECT_EQ(text, QString::fromUtf8(c.bytes));
    else
        EXPECT_NE(FileNameCodec::encode(text), QString::fromUtf8(c.bytes).toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameCodecRoundTrip,
    testing::Values(NameCase{"Ascii", "Inbox 2014", true},
                    NameCase{"Utf8", "Entw\xc3\xbcrfe \xe6\x97\xa5\xe6\x9c\xac", true},
                    NameCase{"FourByteUtf8", "mail \xf0\x9f\x93\xa7", true},
                    NameCase{"Latin1Byte", "caf\xe9", false},
                    NameCase{"TruncatedSequenceAtEnd", "abc\xe6\x97", false},
                    NameCase{"Overlong", "\xc0\xaf", false},
                    NameCase{"EncodedSurrogate", "\xed\xb2\x80", false},
                    NameCase{"AboveUnicode", "\xf4\x90\x80\x80", false},
                    NameCase{"MixedValidAndInvalid", "\xc3\xa9\xff\xc3\xa9\xfe", false},
                    NameCase{"Newline", "two\nlines", true}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(FileNameCodec, InvalidBytesBecomeLoneSurrogatesOfTheirValue)
{
    // The byte 0xFF maps to 0xDC00 + 0xFF = 0xDCFF, a lone low surrogate that valid UTF-8 never
    // yields.
    EXPECT_EQ(FileNameCodec::decode(QByteArray("a\xff")), QString::fromUtf16(u"a\xDCFF"));
    // Text that never came from a file name encodes as UTF-8.
    EXPECT_EQ(FileNameCodec::encode(QStringLiteral("é")), QByteArray("\xc3\xa9"));
}
