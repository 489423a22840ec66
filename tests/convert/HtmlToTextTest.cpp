// HTML bodies as plain text: what a reader sees, and hostile markup that must neither crash
// nor lose text.

#include "convert/HtmlToText.h"
#include "support/TestSupport.h"

#include <QThread>

#include <memory>
#include <string_view>

using namespace std::string_view_literals;

namespace {

// Copies by the view's own length instead of stopping at a NUL, so the NulDropped row reaches the
// converter with both of its NUL bytes.
QByteArray bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray repeated(std::string_view s, int times)
{
    return bytes(s).repeated(times);
}

// One row of a markup table. The html is a view so that a row can carry NUL bytes through the sv
// suffix; the expected text is a plain C string and ends at its first NUL.
struct HtmlCase {
    const char *name;
    std::string_view html;
    const char *text; ///< UTF-8
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HtmlCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const HtmlCase &c, std::ostream *os)
{
    *os << c.name;
}

// The result becomes part of the test's name, so the rows of a table need distinct names made of
// ASCII letters, digits and underscores; GoogleTest rejects others.
std::string rowName(const ::testing::TestParamInfo<HtmlCase> &info)
{
    return info.param.name;
}

// Each expected text is the whole output, so line breaks, indents and tabs count as much as words.
// In NumberedListStart, start=3 gives c the number 3, value=7 moves g to 7, and h goes on with 8.
// Some literals are split in two because a hex escape takes in all hex digits that follow it: a
// letter b directly after one would become part of the escape.
const HtmlCase kHtmlCases[] = {
    // Text, entities, what is never shown
    {"PlainText", "Hello world", "Hello world"},
    {"Entities", "Fish &amp; chips &lt;3 &eacute;t&eacute; &#8364;5 &#x263A; &copy",
     "Fish & chips <3 \u00e9t\u00e9 \u20ac5 \u263a \u00a9"},
    {"HeadScriptStyleDropped",
     "<html><head><title>Title</title><style>p {color: red}</style></head>"
     "<body><script>var x = '<p>no</p>';</script>Body<style>.a{}</style></body></html>",
     "Body"},
    {"CommentsDropped", "a<!-- hidden -->b<!--[if mso]>Outlook only<![endif]-->c", "abc"},
    {"HiddenPreheader",
     "<div style=\"display: none !important; max-height: 0\">Preview text</div><p>Body</p>",
     "Body"},
    {"DisplayNoneMustBeTheProperty", "<p style=\"mso-display:none-x; color:red\">Shown</p>",
     "Shown"},
    {"HiddenAttribute", "<p hidden>Not shown</p>Shown", "Shown"},
    {"NoframesAndIframeFallbackDropped", "<iframe>fallback</iframe><noframes>old</noframes>x", "x"},
    // Blanks
    {"BlanksCollapsed", "  a \n\t b   c  ", "a b c"},
    {"BlanksAcrossInlineElements", "a<span> b </span> c<b>d</b> e", "a b cd e"},
    {"CrLfIsABlank", "a\r\nb", "a b"},
    {"NoBreakSpacesKept", "a&nbsp;&nbsp;b", "a  b"},
    {"SoftHyphenDropped", "co&shy;operate", "cooperate"},
    {"PreKeptAsWritten", "<p>x</p><pre>  a\n    b  c\n\n\nd</pre><p>y</p>",
     "x\n\n  a\n    b  c\n\n\nd\n\ny"},
    {"PreFirstNewlineBelongsToTheTag", "<pre>\nfirst line</pre>", "first line"},
    // Blocks
    {"ParagraphsApartByOneBlankLine", "<p>a</p><p>b</p>", "a\n\nb"},
    {"DivsOnTheirOwnLines", "<div>a</div><div>b</div>c", "a\nb\nc"},
    {"LineBreak", "a<br>b<br/>c", "a\nb\nc"},
    {"LineBreaksCappedAtOneBlankLine", "a<br><br><br><br>b", "a\n\nb"},
    {"EmptyParagraphsPileNoBlankLines",
     "<p>a</p><p>&nbsp;</p><p></p><div><br></div><p class=MsoNormal><o:p>&nbsp;</o:p></p><p>b</p>",
     "a\n\nb"},
    {"UnclosedParagraphs", "<p>a<p>b<div>c", "a\n\nb\n\nc"},
    {"HeadingIsAParagraph", "<h1>Title</h1>Text<h3>Sub</h3>", "Title\n\nText\n\nSub"},
    {"BlockquoteIsAParagraph", "a<blockquote>quoted</blockquote>b", "a\n\nquoted\n\nb"},
    {"HorizontalRuleIsAParagraphBreak", "a<hr>b", "a\n\nb"},
    {"TrailingBlanksOfALineDropped", "<div>a &nbsp; </div><div>b</div>", "a\nb"},
    // Lists
    {"BulletList", "<ul><li>one</li><li>two</li></ul>", "- one\n- two"},
    {"NumberedList", "<ol><li>one<li>two</ol>", "1. one\n2. two"},
    {"NumberedListStart", "<ol start=\"3\"><li>c<li value=\"7\">g<li>h</ol>", "3. c\n7. g\n8. h"},
    {"NestedListsIndented", "<ul><li>a<ol><li>b</li><li>c</li></ol></li><li>d</li></ul>",
     "- a\n  1. b\n  2. c\n- d"},
    {"IndentStopsGrowingAfterEightLevels",
     "<ul><li>1<ul><li>2<ul><li>3<ul><li>4<ul><li>5<ul><li>6<ul><li>7<ul><li>8<ul><li>9"
     "<ul><li>10</ul></ul></ul></ul></ul></ul></ul></ul></ul></ul>",
     "- 1\n  - 2\n    - 3\n      - 4\n        - 5\n          - 6\n            - 7\n"
     "              - 8\n                - 9\n                - 10"},
    {"ListIsAParagraph", "Intro<ul><li>a</li></ul>Outro", "Intro\n\n- a\n\nOutro"},
    {"MarkerBeforeTheItemsFirstText", "<ul><li><p>a</p></li><li><div><b>b</b></div></li></ul>",
     "- a\n\n- b"},
    {"EmptyItemLeavesNoMarker", "<ul><li></li><li>x</li></ul>", "- x"},
    {"ItemOutsideAList", "<li>stray</li>", "- stray"},
    // Tables
    {"TableCellsApart",
     "<table><tr><th>Name</th><th>Value</th></tr><tr><td>a</td><td>1</td></tr></table>",
     "Name\tValue\na\t1"},
    {"EmptyCellsAddNoSeparators", "<table><tr><td></td><td>x</td><td> </td><td>y</td></tr></table>",
     "x\ty"},
    {"LayoutTableCellsWithBlocks",
     "<table><tr><td><div>left</div></td><td><p>right</p></td></tr></table>after",
     "left\n\nright\n\nafter"},
    // Links and images
    {"LinkWithOtherText", "<a href=\"http://example.com/page\">Click here</a>.",
     "Click here <http://example.com/page>."},
    {"LinkShowingItsAddress", "<a href=\"http://example.com/\">http://example.com/</a>",
     "http://example.com/"},
    {"LinkShowingItsAddressWithoutScheme",
     "<a href=\"https://www.example.com/\">www.example.com</a>", "www.example.com"},
    {"MailtoToTheShownAddress", "<a href=\"mailto:Bob@Example.com?subject=Hi\">bob@example.com</a>",
     "bob@example.com"},
    {"MailtoWithOtherText", "<a href=\"mailto:bob@example.com\">Write to Bob</a>",
     "Write to Bob <mailto:bob@example.com>"},
    {"MailtoToAnotherAddress", "<a href=\"mailto:alice@example.com\">bob@example.com</a>",
     "bob@example.com <mailto:alice@example.com>"},
    {"AnchorsAndScriptsAreNoAddresses",
     "<a href=\"#top\">Top</a> <a href=\"javascript:go()\">Go</a> <a name=\"x\">Here</a>",
     "Top Go Here"},
    {"LinkedImage", "<a href=\"http://x.example/\"><img src=\"logo.png\" alt=\"Logo\"></a>",
     "Logo <http://x.example/>"},
    {"ImageByItsAltText", "a <img alt=\" Smile \"> b <img src=\"spacer.gif\"> c", "a Smile b c"},
    // Broken markup and bytes
    {"UnclosedAttributeAtTheEnd", "text<div title='abc", "text"},
    {"UnclosedComment", "text<!-- never closed", "text"},
    {"UnclosedScript", "text<script>never closed", "text"},
    {"LoneLessThan", "a < b <", "a < b <"},
    {"GreaterThanInAnAttribute", "<div title=\"a>b\">c</div>", "c"},
    {"NulDropped", "a\0b<p>c\0d</p>"sv, "ab\n\ncd"},
    {"InvalidUtf8Replaced",
     "a\xff\xfe"
     "b\xc3",
     "a\ufffd\ufffdb\ufffd"},
    {"ControlCharactersDropped",
     "a\x01\x1b"
     "b&#1;c",
     "abc"},
    // gumbo 0.10.1 aborts on these as written
    {"CdataInSvgInATable", "<table><svg><title><![CDATA[a]]>b</title></svg></table>c", "c"},
    {"AnnotationXmlAmongSelectsInATable",
     "<table><math><select><annotation-xml encoding=text/html><select><th>x", "x"},
    {"SvgTextKept", "<svg width=\"10\"><text x=\"1\">Hi</text></svg> there", "Hi there"},
    {"Empty", "", ""},
    {"OnlyBlanks", " \n\t ", ""},
};

class HtmlToText : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToText, ShowsWhatAReaderSees)
{
    const HtmlCase &c = GetParam();
    // The input goes in as undecoded bytes, so the converter itself has to deal with broken UTF-8;
    // only the expectation is decoded here.
    EXPECT_EQ(htmlToText(bytes(c.html)), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Markup, HtmlToText, ::testing::ValuesIn(kHtmlCases), rowName);

// --- Nesting ------------------------------------------------------------------------------

constexpr int kDeep = 10000;

// No div closes before the next one opens, so the text Li sits i + 1 levels deep: L0 in one div,
// L9999 in ten thousand.
TEST(HtmlToTextNesting, TenThousandLevelsKeepEveryLine)
{
    QByteArray html;
    QStringList lines;
    for (int i = 0; i < kDeep; ++i) {
        html += "<div>L" + QByteArray::number(i);
        lines << QStringLiteral("L%1").arg(i);
    }
    html += repeated("</div>", kDeep) + "<p>after</p>";
    // The empty entry becomes the blank line before a paragraph: joined with newlines, the end
    // reads L9999, an empty line, after.
    lines << QString() << QStringLiteral("after");

    EXPECT_EQ(htmlToText(html), lines.join(u'\n'));
}

// One kind of element to nest. Both strings are repeated kDeep times, so a row with several tags
// goes deeper: Tables opens three per repeat, 30000 in all.
struct DeepCase {
    const char *name;
    std::string_view open;
    // End tags in reverse order of the start tags. Empty for SelfClosingDivs, since HTML ignores
    // the slash on a div and treats it as a plain start tag.
    std::string_view close;
    bool shown; ///< whether the innermost text is shown at all
};

void PrintTo(const DeepCase &c, std::ostream *os)
{
    *os << c.name;
}

class HtmlToTextDeep : public ::testing::TestWithParam<DeepCase> {};

// Every kind of element, nested far beyond the limit, unclosed and closed: the innermost
// text survives, and so does the text after the last end tag.
TEST_P(HtmlToTextDeep, TextSurvives)
{
    const DeepCase &c = GetParam();
    const QByteArray inner = repeated(c.open, kDeep) + "innermost";

    const QString unclosed = htmlToText(inner);
    const QString closed = htmlToText(inner + repeated(c.close, kDeep) + "after");

    // Compared with the flag, so for hidden rows the same line proves that the text stays out.
    EXPECT_EQ(unclosed.contains(u"innermost"), c.shown);
    EXPECT_EQ(closed.contains(u"innermost"), c.shown);
    // Holds for hidden rows too: if end tags were matched wrongly past the limit, this word would
    // still count as inside a template or a hidden div and vanish.
    EXPECT_TRUE(closed.endsWith(u"after"));
}

// The two rows marked false hold content that is not displayed by its nature: a template's content
// is inert, and display:none hides everything below it.
const DeepCase kDeepCases[] = {
    {"Div", "<div>", "</div>", true},
    {"Span", "<span>", "</span>", true},
    {"Bold", "<b>", "</b>", true},
    {"FontWithAttributes", "<font color=red face=\"Arial\">", "</font>", true},
    {"Blockquote", "<blockquote>", "</blockquote>", true},
    {"ListItems", "<ul><li>", "</li></ul>", true},
    {"Tables", "<table><tr><td>", "</td></tr></table>", true},
    {"Links", "<a href=\"http://x.example/\">", "</a>", true},
    {"UnknownElements", "<o:p>", "</o:p>", true},
    {"SelfClosingDivs", "<div/>", "", true},
    {"Svg", "<svg><g>", "</g></svg>", true},
    {"Templates", "<template>", "</template>", false},
    {"HiddenDivs", "<div style=\"display:none\">", "</div>", false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, HtmlToTextDeep, ::testing::ValuesIn(kDeepCases),
                         [](const ::testing::TestParamInfo<DeepCase> &info) {
                             return std::string(info.param.name);
                         });

// The parser nests templates as deep as they are written (they hold their content apart,
// so they bound its work). Freeing such a tree, or walking one, must not take a stack frame
// per level: on a worker thread with a small stack this would crash.
TEST(HtmlToTextNesting, DeepTreesNeedNoDeepStack)
{
    // Shared among 10000 levels this is about 26 bytes each (262144 / 10000), far less than a
    // recursive walk would use, so one call per level would overflow the stack.
    constexpr uint kSmallStack = 256 * 1024;
    QString templates;
    QString divs;
    // The worker writes to the two strings by reference. They are declared before the thread
    // object, so they outlive it, and they are read only after the wait.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        templates = htmlToText(repeated("<template>", kDeep) + "hidden");
        divs = htmlToText(repeated("<div>", kDeep) + "shown");
    }));
    // Has to come before start(), since the size is used when the thread is created.
    worker->setStackSize(kSmallStack);

    worker->start();
    ASSERT_TRUE(worker->wait());

    EXPECT_EQ(templates, QString());
    EXPECT_EQ(divs, QStringLiteral("shown"));
}

// Past kMaxHtmlNestingDepth containers become void elements before parsing; what they held
// reads as it would at a shallow depth, with line breaks where blocks were.
class HtmlToTextBeyondTheLimit : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToTextBeyondTheLimit, ReadsAsText)
{
    const HtmlCase &c = GetParam();
    // Ten levels past the limit, so even the outermost element of a row is met beyond it, whatever
    // value the constant has.
    const int depth = kMaxHtmlNestingDepth + 10;
    const QByteArray html = repeated("<div>", depth) + bytes(c.html) + repeated("</div>", depth);

    EXPECT_EQ(htmlToText(html), QString::fromUtf8(c.text));
}

// Blocks lose some spacing here: in the first row b has a blank line before it but a single line
// break after, where a shallow blockquote has a blank line on both sides. The script, style and
// comment rows contain tags as text, which must not be taken for elements when containers are
// rewritten.
const HtmlCase kBeyondTheLimitCases[] = {
    {"BlocksStillBreakLines", "<div>a</div><blockquote>b</blockquote>c", "a\n\nb\nc"},
    {"InlineElementsStayInline", "wo<span class=x>r</span><b>d</b> <font>two</font>", "word two"},
    {"ScriptStaysHidden", "<script>var a = '<div><span>';</script>x", "x"},
    {"StyleStaysHidden", "<style>div > span { color: red }</style>x", "x"},
    {"CommentStaysHidden", "<!-- <div> -->x", "x"},
    {"QuotedGreaterThanInAnAttribute", "<span title=\"a>b\">c</span>x", "cx"},
    {"LinksKeepTheirAddress", "<a href=\"http://x.example/\">go</a>", "go <http://x.example/>"},
    {"ListItemsStillMarked", "<ul><li>a<li>b</ul>", "- a\n- b"},
    {"ParagraphsUnchanged", "<p>a<p>b", "a\n\nb"},
};

INSTANTIATE_TEST_SUITE_P(Markup, HtmlToTextBeyondTheLimit,
                         ::testing::ValuesIn(kBeyondTheLimitCases), rowName);

// Follows the nesting count back down: once all the divs are closed, the list and the table stand
// at the top level and must get their numbers and their tab. A count left too high would treat
// them as nested beyond the limit.
TEST(HtmlToTextNesting, LayoutReturnsBelowTheLimit)
{
    const int depth = kMaxHtmlNestingDepth + 10;
    const QByteArray html = repeated("<div>", depth) + "x" + repeated("</div>", depth) +
                            "<ol><li>a<li>b</ol><table><tr><td>c<td>d</table>";

    EXPECT_EQ(htmlToText(html), QStringLiteral("x\n\n1. a\n2. b\n\nc\td"));
}

// A body longer than the limit is read up to a tag that starts within it: no tag is cut
// into text, and the caller learns that the text is shortened.
TEST(HtmlToTextLength, ALongBodyIsReadUpToATagWithinTheLimit)
{
    // Seventeen bytes, four of them in two-byte characters, so a cut at an arbitrary byte could
    // split a tag or a character.
    const QByteArray paragraph = "<p>word \xc3\xa9t\xc3\xa9</p>";
    // One extra copy already passes the limit; the second makes sure that more than a whole
    // paragraph lies beyond it. With a limit of 100 bytes this would be 100 / 17 + 2 = 7 copies,
    // 119 bytes.
    const QByteArray whole = paragraph.repeated(kMaxHtmlToTextBytes / paragraph.size() + 2);
    bool shortened = false;
    const QString text = htmlToText(whole, &shortened);
    EXPECT_TRUE(shortened);
    // A cut right after the first character of a tag would leave that character here, since a lone
    // less-than sign is kept as text.
    EXPECT_FALSE(text.contains(u'<'));
    EXPECT_TRUE(text.endsWith(QStringLiteral("word \u00e9t\u00e9")))
        << text.right(40).toStdString();
    EXPECT_LT(text.size(), whole.size());

    // Rounding down gives the largest number of whole paragraphs that stay within the limit, so
    // nothing may be dropped.
    const QByteArray fits = paragraph.repeated(kMaxHtmlToTextBytes / paragraph.size());
    EXPECT_EQ(htmlToText(fits, &shortened).count(QStringLiteral("word")), fits.count("word"));
    // The flag is still true from the first call, so this passes only if the converter also writes
    // false.
    EXPECT_FALSE(shortened);
}

} // namespace
