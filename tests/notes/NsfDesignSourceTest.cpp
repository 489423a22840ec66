// The text source of a template database.

#include "notes/NsfDesignSource_p.h"

#include <gtest/gtest.h>

namespace {

// Checks how NsfDesignSource::parse turns template text into a title and an ordered list of
// records, and how it reports bad text. One test follows a well-formed source field by field. The
// other runs once per row of a table and compares the complete error message, including its line
// number.
TEST(NsfDesignSourceTest, ReadsTitleAndRecordsInOrder)
{
    // Mixes in a CRLF ending and a space after the title, both of which must vanish. A '#' line is
    // a comment only before the first record.
    const QString text = QStringLiteral("# comment\r\n"
                                        "title: Mail Template \n"
                                        "\n"
                                        "@@ form Memo\n"
                                        "\n"
                                        "field Subject\n"
                                        "# kept: part of the text\n"
                                        "\n"
                                        "@@ view ($All)\n"
                                        "@@ folder Archive\\Inbox\n"
                                        "columns: Subject\n");
    NsfDesignSource source;
    QString error;
    ASSERT_TRUE(NsfDesignSource::parse(text, &source, &error)) << error.toStdString();
    EXPECT_EQ(source.title, QStringLiteral("Mail Template"));
    ASSERT_EQ(source.records.size(), 3u);
    EXPECT_EQ(source.records[0].kind, QStringLiteral("form"));
    EXPECT_EQ(source.records[0].name, QStringLiteral("Memo"));
    // Blank lines around a body are dropped, while those lines inside it stay, even one starting
    // with '#'.
    EXPECT_EQ(source.records[0].body, QStringLiteral("field Subject\n# kept: part of the text"));
    EXPECT_EQ(source.records[1].name, QStringLiteral("($All)"));
    EXPECT_EQ(source.records[1].body, QString());
    EXPECT_EQ(source.records[2].name, QStringLiteral("Archive\\Inbox"));
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct BadSource {
    const char *name;
    const char *text;
    const char *error;
};

void PrintTo(const BadSource &row, std::ostream *os)
{
    *os << row.name;
}

// Lines count from 1, and a clash is reported at the second record.
const BadSource kBadSources[] = {
    {"unknown_kind", "@@ widget Memo\n", "line 1: unknown design kind \"widget\""},
    {"record_without_name", "title: x\n@@ form\n", "line 2: a design record needs a name"},
    {"same_record_twice", "@@ form Memo\n@@ form Memo\n",
     "line 2: form \"Memo\" is declared twice"},
    {"folder_and_view_of_one_name", "@@ folder ($All)\n@@ view ($All)\n",
     "line 2: a folder and a view are both named \"($All)\""},
    {"empty_folder_level", "@@ folder Archive\\\\Inbox\n",
     "line 1: invalid folder name \"Archive\\\\Inbox\""},
    {"stray_line_before_records", "title: x\nform Memo\n",
     "line 2: expected \"title:\" or \"@@ KIND NAME\""},
};

class NsfBadDesignSourceTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(NsfBadDesignSourceTest, IsRefusedWithItsLine)
{
    NsfDesignSource source;
    QString error;
    EXPECT_FALSE(NsfDesignSource::parse(QString::fromLatin1(GetParam().text), &source, &error));
    EXPECT_EQ(error, QString::fromLatin1(GetParam().error));
}

// Yields names such as Notes/NsfBadDesignSourceTest.IsRefusedWithItsLine/unknown_kind.
INSTANTIATE_TEST_SUITE_P(Notes, NsfBadDesignSourceTest, ::testing::ValuesIn(kBadSources),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
