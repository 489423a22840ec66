/*
 * Feeds raw header bytes to the decoder of encoded words and compares the text that comes out with
 * a table of expectations. One parameterized test runs once per row, and a second test covers
 * folded header lines, which must be joined before the words in them are decoded. The rows pin
 * down how neighbouring words combine, how charset names map to text, and that malformed words
 * stay in the text as written.
 */
#include "mime/Rfc2047.h"
#include "mime/MimeMessage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct EncodedWordCase {
    const char *name;
    QByteArray raw;
    QString expected;
};

class EncodedWords : public testing::TestWithParam<EncodedWordCase> {};

TEST_P(EncodedWords, DecodeToText)
{
    EXPECT_EQ(mime::rfc2047::decode(GetParam().raw), GetParam().expected);
}

// Neighbouring words of one charset have to be joined before their bytes become text. In the split
// group, YW and JjZA== form YWJjZA==, which gives abcd. In the split é, ww== gives the byte C3 and
// qQ== gives A9, which form a character only together. The raw literals break before the "e"
// because a hex escape swallows every hex digit that follows it.
const EncodedWordCase kEncodedWordCases[] = {
    // The case GMime 3.2.13 gets wrong: it stops after the padded first word.
    {"adjacent_padded_base64", "=?utf-8?B?YWI=?= =?utf-8?B?ZGVm?=", "abdef"},
    {"multibyte_character_split_across_b_words", "=?utf-8?B?ww==?= =?utf-8?B?qQ==?=", u"é"_qs},
    {"multibyte_character_split_across_q_words",
     "=?utf-8?Q?caf=C3?= =?utf-8?Q?=A9!?=", u"café!"_qs},
    {"b_word_split_inside_a_group_of_four", "=?utf-8?B?YW?= =?utf-8?B?JjZA==?=", "abcd"},
    {"b_word_split_twice", "=?utf-8?B?Y?= =?utf-8?B?W?= =?utf-8?B?Jj?=", "abc"},
    {"q_underscores_are_blanks", "=?iso-8859-1?Q?a_b__c?=", "a b  c"},
    {"q_lower_case_letters", "=?utf-8?q?caf=c3=a9?=", u"café"_qs},
    {"iso_8859_1", "=?ISO-8859-1?Q?Caf=E9?=", u"Café"_qs},
    {"iso_8859_1_reads_windows_1252_punctuation",
     "=?iso-8859-1?Q?=93quoted=94?=", u"\u201Cquoted\u201D"_qs},
    {"windows_1251", "=?windows-1251?B?z/Do4uXy?=", u"Привет"_qs},
    {"koi8_r", "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", u"Привет"_qs},
    {"shift_jis", "=?shift_jis?B?k/qWew==?=", u"日本"_qs},
    {"shift_jis_microsoft_extension", "=?Shift_JIS?B?h0A=?=", u"①"_qs},
    {"iso_2022_jp", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", u"日本"_qs},
    {"iso_2022_jp_nec_extension", "=?iso-2022-jp?B?GyRCLWIbKEI=?=", u"№"_qs},
    {"iso_2022_jp_half_width_katakana", "=?iso-2022-jp?B?GyRCJCIbKEkxGyhC?=", u"あｱ"_qs},
    {"iso_8859_8_i", "=?iso-8859-8-i?B?+ezl7Q==?=", u"שלום"_qs},
    {"gb2312_read_as_gbk", "=?gb2312?B?1tDOxA==?=", u"中文"_qs},
    {"ks_c_5601_1987", "=?ks_c_5601-1987?B?x9GxuQ==?=", u"한국"_qs},
    {"charset_name_in_any_case", "=?UTF8?Q?=C3=A9?=", u"é"_qs},
    {"language_suffix_ignored", "=?utf-8*en?Q?hi?=", "hi"},
    {"unknown_charset_utf8_bytes", "=?x-made-up?Q?caf=C3=A9?=", u"café"_qs},
    {"unknown_charset_8bit_bytes_use_fallback", "=?x-made-up?Q?caf=E9?=", u"café"_qs},
    {"two_charsets_side_by_side", "=?iso-8859-1?Q?=E9?= =?utf-8?Q?=C3=A9?=", u"éé"_qs},
    {"blanks_between_words_dropped", "=?utf-8?Q?a?=  \t =?utf-8?Q?b?=", "ab"},
    {"blanks_between_word_and_text_kept", "=?utf-8?Q?a?= b =?utf-8?Q?c?=", "a b c"},
    {"text_before_word", "Re: =?utf-8?Q?caf=C3=A9?= (2)", u"Re: café (2)"_qs},
    {"word_glued_to_text", "Re:=?utf-8?Q?x?=", "Re:x"},
    {"unknown_encoding_letter_left_as_text", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
    {"unterminated_word_left_as_text", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
    {"empty_charset_left_as_text", "=??Q?abc?=", "=??Q?abc?="},
    {"base64_with_stray_characters_left_as_text", "=?utf-8?B?YW!J?=", "=?utf-8?B?YW!J?="},
    {"malformed_word_beside_good_one", "=?utf-8?Q?a =?utf-8?Q?b?=", "=?utf-8?Q?a b"},
    {"raw_utf8_text",
     "Gr\xC3\xBC\xC3\x9F"
     "e",
     u"Grüße"_qs},
    {"raw_8bit_text_uses_fallback",
     "Gr\xFC\xDF"
     "e",
     u"Grüße"_qs},
    {"raw_text_guessed_word_by_word", "\xC3\xA9t\xC3\xA9 caf\xE9", u"été café"_qs},
    {"plain_ascii", "Hello, world", "Hello, world"},
};

// GoogleTest accepts only letters, digits and underscores here and wants unique names, so a row's
// name must keep to that.
INSTANTIATE_TEST_SUITE_P(Rfc2047, EncodedWords, testing::ValuesIn(kEncodedWordCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeHeaderValue, UnfoldsBeforeDecoding)
{
    // The fold leaves a single blank between two encoded words, and such a blank is dropped. The
    // leading blank and the final line break must not reach the result either.
    EXPECT_EQ(mime::decodeHeaderValue(" =?utf-8?Q?a?=\r\n =?utf-8?Q?b?=\r\n"), "ab");
    // Unfolding removes the line break but keeps the blank after it, which separates two plain
    // words here.
    EXPECT_EQ(mime::decodeHeaderValue("Hello\r\n World"), "Hello World");
}

} // namespace
