/*
 * Checks how bytes become text: a charset that is declared and known decides, otherwise the bytes
 * are read as UTF-8 if valid and in the fallback code page if not. A table drives the decoding
 * cases, and separate tests cover the name lookup and the fallback setting. That setting is shared
 * by the whole process, so the test that changes it puts it back.
 */
#include "mime/Charset.h"
#include "mime/MimeMessage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char *name;
    QByteArray bytes;
    QByteArray charset;
    QString expected;
};

class DecodeText : public testing::TestWithParam<TextCase> {};

TEST_P(DecodeText, UsesDeclaredCharsetElseGuess)
{
    EXPECT_EQ(mime::decodeText(GetParam().bytes, GetParam().charset), GetParam().expected);
}

// The UTF-16 case passes its length of 6 because the bytes contain zeros, at which a plain literal
// would be cut off. Literals such as "a\xFF" "b" are split because the hex escape would otherwise
// take in the b as a further digit.
const TextCase kTextCases[] = {
    {"declared_utf8", "caf\xC3\xA9", "UTF-8", u"café"_qs},
    {"declared_latin1", "caf\xE9", "iso-8859-1", u"café"_qs},
    {"declared_windows_1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", u"Привет"_qs},
    {"declared_cp1251_alias", "\xCF\xF0\xE8\xE2\xE5\xF2", "cp1251", u"Привет"_qs},
    {"declared_iso_2022_jp", "\x1B$BF|K\\\x1B(B", "iso-2022-jp", u"日本"_qs},
    {"declared_utf16",
     QByteArray("\xFF\xFE"
                "a\0b\0",
                6),
     "utf-16", "ab"},
    {"declared_quoted_name", "caf\xE9", "\"iso-8859-1\"", u"café"_qs},
    {"undeclared_utf8", "caf\xC3\xA9", "", u"café"_qs},
    {"undeclared_8bit_uses_fallback", "caf\xE9 \x80", "", u"café €"_qs},
    {"us_ascii_with_8bit_bytes_guessed", "caf\xC3\xA9", "us-ascii", u"café"_qs},
    {"unknown_charset_guessed", "caf\xE9", "x-unheard-of", u"café"_qs},
    {"invalid_utf8_keeps_rest",
     "a\xFF"
     "b",
     "utf-8", u"a\uFFFDb"_qs},
    {"invalid_sequence_in_multibyte_charset", "\x82\xA0\xFF\x82\xA2", "shift_jis",
     u"あ\uFFFDい"_qs},
    {"windows_1252_undefined_byte_kept", "\x81", "windows-1252", u"\u0081"_qs},
};

INSTANTIATE_TEST_SUITE_P(Charset, DecodeText, testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Charset, KnownCharsets)
{
    EXPECT_TRUE(mime::charset::isKnown("utf-8"));
    EXPECT_TRUE(mime::charset::isKnown("KOI8-R"));
    EXPECT_TRUE(mime::charset::isKnown("ks_c_5601-1987"));
    // us-ascii counts as unknown on purpose of the guess: bytes above 127 under that label, as in
    // us_ascii_with_8bit_bytes_guessed, are then still decoded.
    EXPECT_FALSE(mime::charset::isKnown("us-ascii"));
    EXPECT_FALSE(mime::charset::isKnown(""));
    EXPECT_FALSE(mime::charset::isKnown("x-unheard-of"));
    EXPECT_EQ(mime::charset::canonicalName("UTF8"), mime::charset::canonicalName("utf-8"));
    // latin1 maps to windows-1252, which has printable characters in most of the range 0x80 to
    // 0x9F.
    EXPECT_EQ(mime::charset::canonicalName("latin1"), "windows-1252");
}

TEST(Charset, FallbackCodePageIsASetting)
{
    const QByteArray saved = mime::fallbackCodePage();
    EXPECT_EQ(saved, "windows-1252");

    mime::setFallbackCodePage("windows-1251");
    EXPECT_EQ(mime::decodeText("\xCF\xF0\xE8\xE2\xE5\xF2"), u"Привет"_qs);
    // Valid UTF-8 is still read as UTF-8, and a declared charset still wins.
    EXPECT_EQ(mime::decodeText("caf\xC3\xA9"), u"café"_qs);
    EXPECT_EQ(mime::decodeText("caf\xE9", "iso-8859-1"), u"café"_qs);

    // Restored for the tests that follow; E9 then reads as é again.
    mime::setFallbackCodePage(saved);
    EXPECT_EQ(mime::decodeText("caf\xE9"), u"café"_qs);
}

} // namespace
