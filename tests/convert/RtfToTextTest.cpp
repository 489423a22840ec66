// RTF bodies (a TNEF's) as the text a reader sees.

#include "convert/RtfToText.h"

#include <gtest/gtest.h>

namespace {

struct RtfCase {
    const char *name;
    const char *rtf;
    const char *text; ///< UTF-8
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// RtfCase; a failing case then prints its name instead of raw bytes.
void PrintTo(const RtfCase &c, std::ostream *os)
{
    *os << c.name;
}

const RtfCase kCases[] = {
    {"paragraphs_and_tabs", R"({\rtf1\ansi one\par two\tab three\line four})",
     "one\ntwo\tthree\nfour"},
    {"tables_and_fonts_hidden",
     R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0;}{\*\generator X;}\f0 text})", "text"},
    {"ignorable_destination_hidden", R"({\rtf1 a{\*\htmltag64 <p>}b})", "ab"},
    {"code_page_escapes", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80})", "café €"},
    {"code_page_of_two_bytes", R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b})", "日本"},
    {"unicode_with_its_stand_in_skipped", R"({\rtf1\uc1 \u8364?5 {\uc2\u-223xxy}})", "€5 Ａy"},
    {"escaped_braces_and_backslash", R"({\rtf1 \{a\}\\b})", "{a}\\b"},
    {"binary_data_skipped", "{\\rtf1 a\\bin3 }}}b}", "ab"},
    {"control_word_ends_at_its_blank", R"({\rtf1\b bold\b0  plain})", "bold plain"},
    {"damaged_unclosed_groups", R"({\rtf1 {{{ still text)", " still text"},
};

class RtfToText : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfToText, GivesTheReadableText)
{
    const RtfCase &c = GetParam();
    EXPECT_EQ(rtfToText(QByteArrayView(c.rtf)).toStdString(), std::string(c.text));
}

INSTANTIATE_TEST_SUITE_P(Rtf, RtfToText, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
