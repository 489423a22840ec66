// format=flowed text made whole again: the edges the fixture of the memo table leaves out.

#include "mime/FlowedText.h"

#include <gtest/gtest.h>

namespace {

// `delSp` is handed to reflow() along with the text. `name` becomes part of the test's name, so it
// may hold only letters, digits and underscores and must not repeat.
struct FlowedCase {
    const char *name;
    const char *text;
    bool delSp;
    const char *reflowed;
};

// With `delSp` false the blank before a soft break stays: "one \ntwo" gives "one two". With it
// true the blank goes too, so "Zeitungs \nartikel" gives "Zeitungsartikel".
const FlowedCase kCases[] = {
    {"soft_breaks_joined", "one \ntwo \nthree\nfour\n", false, "one two three\nfour\n"},
    {"crlf_line_ends_kept", "one \r\ntwo\r\nthree\r\n", false, "one two\r\nthree\r\n"},
    {"delsp_drops_the_blank_of_the_break", "Zeitungs \nartikel\n", true, "Zeitungsartikel\n"},
    {"a_change_of_depth_ends_the_paragraph", "> quoted \nreply\n", false, "> quoted \nreply\n"},
    {"quoted_empty_line_has_no_trailing_blank", ">\n> text\n", false, ">\n> text\n"},
    {"stuffed_blank_removed_once", "  two blanks\n From\n", false, " two blanks\nFrom\n"},
    {"signature_separator_stays_hard", "text\n-- \nme\n", false, "text\n-- \nme\n"},
    {"soft_last_line_without_a_break", "end \n", false, "end \n"},
    {"no_line_break_at_the_end", "a \nb", false, "a b"},
};

class Flowed : public testing::TestWithParam<FlowedCase> {};

TEST_P(Flowed, Reflows)
{
    const FlowedCase &c = GetParam();
    EXPECT_EQ(mime::flowed::reflow(c.text, c.delSp).toStdString(), std::string(c.reflowed));
}

// `ValuesIn` makes one test per row, so a new edge case needs a new row and no new code.
INSTANTIATE_TEST_SUITE_P(Text, Flowed, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
