/*
 * Checks how header parameters and media types are read from unfolded field values. Both areas use
 * a table in which each row holds a name, an input and the expected result, and each row runs as a
 * test of its own. The parameter list is asked in two ways: text() gives a decoded string, as
 * needed for file names, and value() gives the bytes as written, as needed for a boundary or
 * charset.
 */
#include "mime/ParameterList.h"
#include "mime/MediaType.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the file name table. The name ends up in the test's name.
struct ParameterCase {
    const char *name;
    QByteArray value;         // unfolded field value
    QString expectedFilename; // "filename" parameter; "<absent>" when there is none
};

class FilenameParameter : public testing::TestWithParam<ParameterCase> {};

TEST_P(FilenameParameter, Decodes)
{
    const auto text = mime::ParameterList(GetParam().value).text("filename");
    EXPECT_EQ(text.value_or(QStringLiteral("<absent>")), GetParam().expectedFilename);
}

// A backslash is removed before a quote but kept in C:\temp\a.txt. Numbered pieces are joined by
// number and not by position, so *1="b.txt" before *0="a" gives "ab.txt". Their bytes are joined
// before decoding: %E6%97 and %A5 form one character. An extended filename* wins over a plain
// filename. Encoded words inside quotes are decoded too, and the blank between them is dropped.
const ParameterCase kParameterCases[] = {
    {"quoted", "attachment; filename=\"report.pdf\"", "report.pdf"},
    {"unquoted", "attachment; filename=report.pdf", "report.pdf"},
    {"unquoted_with_blanks", "attachment; filename=my report.pdf ; size=3", "my report.pdf"},
    {"name_in_any_case", "attachment; FileName=\"a.txt\"", "a.txt"},
    {"semicolon_inside_quotes", "attachment; filename=\"a;b.txt\"", "a;b.txt"},
    {"escaped_quote", "attachment; filename=\"say \\\"hi\\\".txt\"", "say \"hi\".txt"},
    {"windows_path_backslashes_kept", "attachment; filename=\"C:\\temp\\a.txt\"",
     "C:\\temp\\a.txt"},
    {"missing_closing_quote", "attachment; filename=\"open.txt", "open.txt"},
    {"rfc2231_extended", "attachment; filename*=utf-8''%E2%82%AC%20rates.pdf", u"€ rates.pdf"_qs},
    {"rfc2231_with_language", "attachment; filename*=iso-8859-1'fr'caf%E9.txt", u"café.txt"_qs},
    {"rfc2231_quoted_extended", "attachment; filename*=\"UTF-8''%C3%A9.txt\"", u"é.txt"_qs},
    {"rfc2231_continuations",
     "attachment; filename*0=\"long\"; filename*1=\"name\"; filename*2=\".txt\"", "longname.txt"},
    {"rfc2231_encoded_continuations", "attachment; filename*0*=utf-8''%E6%97; filename*1*=%A5.txt",
     u"日.txt"_qs},
    {"rfc2231_continuations_out_of_order", "attachment; filename*1=\"b.txt\"; filename*0=\"a\"",
     "ab.txt"},
    {"rfc2231_mixed_encoded_and_plain",
     "attachment; filename*0*=utf-8''%C3%A9; filename*1=\"-plain.txt\"", u"é-plain.txt"_qs},
    {"rfc2231_preferred_over_plain",
     "attachment; filename=\"fallback.pdf\"; filename*=utf-8''r%C3%A9el.pdf", u"réel.pdf"_qs},
    {"rfc2231_unknown_charset_guessed", "attachment; filename*=x-unknown''caf%C3%A9.txt",
     u"café.txt"_qs},
    {"rfc2231_bad_percent_kept", "attachment; filename*=utf-8''100%.txt", "100%.txt"},
    {"rfc2047_in_quoted_value", "attachment; filename=\"=?utf-8?B?w6k=?= =?utf-8?B?LnR4dA==?=\"",
     u"é.txt"_qs},
    {"rfc2047_padded_words_in_value", "attachment; filename=\"=?utf-8?B?YWI=?= =?utf-8?B?ZGVm?=\"",
     "abdef"},
    {"rfc2047_in_continuation",
     "attachment; filename*0=\"=?utf-8?Q?caf=C3=A9?=\"; filename*1=\".txt\"", u"café.txt"_qs},
    {"raw_utf8_value", "attachment; filename=\"\xC3\xA9t\xC3\xA9.doc\"", u"été.doc"_qs},
    {"raw_8bit_value_uses_fallback", "attachment; filename=\"\xE9t\xE9.doc\"", u"été.doc"_qs},
    {"empty_quoted_value", "attachment; filename=\"\"", ""},
    {"nothing_after_equals", "attachment; filename=; size=1", "<absent>"},
    {"absent", "attachment; size=10", "<absent>"},
    {"no_parameters", "attachment", "<absent>"},
    {"other_parameter_with_same_prefix", "attachment; filenamex=\"no.txt\"", "<absent>"},
};

// Rows appear as, for example, Rfc2231/FilenameParameter.Decodes/quoted, which allows a single row
// to be selected with a filter.
INSTANTIATE_TEST_SUITE_P(Rfc2231, FilenameParameter, testing::ValuesIn(kParameterCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ParameterList, RawValueForCharsetAndBoundary)
{
    const mime::ParameterList params("multipart/mixed; boundary=\"=_a b\"; charset=UTF-8");
    // The quotes are removed but the blank inside them stays, since a boundary has to match the
    // delimiter lines exactly.
    EXPECT_EQ(params.value("boundary").value_or("?"), "=_a b");
    // The parameter name is found in any case, while its value keeps the capitals it was written
    // with.
    EXPECT_EQ(params.value("CHARSET").value_or("?"), "UTF-8");
    EXPECT_FALSE(params.value("name").has_value());
}

// One row of the media type table. Parameters and comments in the input do not appear in the
// expected name.
struct MediaTypeCase {
    const char *name;
    QByteArray value;
    QByteArray expected; // "" when unusable
};

class MediaTypeParse : public testing::TestWithParam<MediaTypeCase> {};

TEST_P(MediaTypeParse, ReadsTypeAndSubtype)
{
    const auto type = mime::MediaType::parse(GetParam().value);
    // A failed parse holds no type, so it is turned into an empty array that can be compared with
    // the table's "".
    EXPECT_EQ(type ? type->name() : QByteArray(), GetParam().expected);
}

// Names come out in lower case, without blanks around the slash and without comments in
// parentheses. Both halves are required, so "text" and "multipart/" are unusable, and so is a type
// wrapped in quotes.
const MediaTypeCase kMediaTypeCases[] = {
    {"plain", "text/plain", "text/plain"},
    {"capitals", "Text/Plain; charset=utf-8", "text/plain"},
    {"blanks_around_slash", "multipart / mixed ;boundary=x", "multipart/mixed"},
    {"leading_comment", "(generated) image/png", "image/png"},
    {"trailing_comment", "application/pdf(scan)", "application/pdf"},
    {"no_subtype", "text", ""},
    {"empty_subtype", "multipart/", ""},
    {"quoted", "\"text/plain\"", ""},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(MediaType, MediaTypeParse, testing::ValuesIn(kMediaTypeCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
