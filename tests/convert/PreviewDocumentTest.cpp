// The page the viewer shows for a message: body choice, escaping, charsets, inline
// parts and the rewriting of cid: references.

#include "convert/PreviewDocument.h"
#include "support/TestSupport.h"

namespace {

// Builds preview pages from hand-written messages and checks the returned HTML and parts; the last
// suite calls the cid: rewriting directly on HTML snippets. Each test passes this same prefix, and
// a reference cid:X is expected to come out as the prefix followed by X in percent-encoded form.
// The bytes behind such a reference are then looked up with part(), by the plain id. The tests
// share nothing but constants, so they can run in any order.
const QString kPrefix = QStringLiteral("orvo-preview:/1/part/");

// Lets the fixtures be written with bare \n. The text must not hold \r\n already, since the
// replacement would turn that into \r\r\n. It is taken by value because replace() edits in place.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// A 1x1 PNG, base64.
const QByteArray kPngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAF"
                              "BQIAX8jx0gAAAABJRU5ErkJggg==";

TEST(PreviewDocumentTest, HtmlBodyPointsAtInlineImageServedFromMemory)
{
    // The HTML part is quoted-printable, so =3D has to be decoded to = before there is a src
    // attribute to rewrite. The reference names the image's Content-ID without its angle brackets.
    const QByteArray message =
        crlf("From: a@example.test\n"
             "Subject: pic\n"
             "MIME-Version: 1.0\n"
             "Content-Type: multipart/related; boundary=\"R\"\n"
             "\n"
             "--R\n"
             "Content-Type: text/html; charset=utf-8\n"
             "Content-Transfer-Encoding: quoted-printable\n"
             "\n"
             "<html><body><p>See</p><img src=3D\"cid:img1@host\"></body></html>\n"
             "--R\n"
             "Content-Type: image/png\n"
             "Content-ID: <img1@host>\n"
             "Content-Transfer-Encoding: base64\n"
             "\n" +
             kPngBase64 +
             "\n"
             "--R--\n");

    const PreviewDocument doc = PreviewDocument::build(message, kPrefix);

    const QString html = QString::fromUtf8(doc.html());
    // The @ of the id is percent-encoded in the URL: img1@host becomes img1%40host.
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"orvo-preview:/1/part/img1%40host\"")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("cid:")));
    // The lookup takes the id as the message has it, with neither the prefix nor the %40 form used
    // in the page.
    const auto part = doc.part("img1@host");
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->mediaType, QByteArray("image/png"));
    EXPECT_EQ(part->bytes, QByteArray::fromBase64(kPngBase64));
    // An id that no part carries gives an empty optional, not an empty part.
    EXPECT_FALSE(doc.part("other@host").has_value());
}

TEST(PreviewDocumentTest, HtmlAlternativeIsPreferredOverPlainText)
{
    const QByteArray message = crlf("Content-Type: multipart/alternative; boundary=\"A\"\n"
                                    "\n"
                                    "--A\n"
                                    "Content-Type: text/plain\n"
                                    "\n"
                                    "plain version\n"
                                    "--A\n"
                                    "Content-Type: text/html\n"
                                    "\n"
                                    "<p>rich version</p>\n"
                                    "--A--\n");
    const QString html = QString::fromUtf8(PreviewDocument::build(message, kPrefix).html());
    EXPECT_TRUE(html.contains(QStringLiteral("<p>rich version</p>")));
    // The alternatives are two forms of one text, so showing both would repeat it.
    EXPECT_FALSE(html.contains(QStringLiteral("plain version")));
}

TEST(PreviewDocumentTest, PlainTextOnlyBecomesAnEscapedPage)
{
    const QByteArray message = crlf("Subject: t\n"
                                    "Content-Type: text/plain; charset=us-ascii\n"
                                    "\n"
                                    "if a < b && c > d\n"
                                    "<script>alert(1)</script>\n");
    const QString html = QString::fromUtf8(PreviewDocument::build(message, kPrefix).html());
    // Starting the match at <pre> also pins that nothing comes between the tag and the first
    // character of the text.
    EXPECT_TRUE(html.contains(QStringLiteral("<pre>if a &lt; b &amp;&amp; c &gt; d")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
}

// The message holds raw bytes in the charset it declares, with \n line ends that the test body
// converts. The expected text is searched for in the page, not compared with all of it.
struct CharsetCase {
    const char *name;
    QByteArray message;
    const char *expected; // UTF-8
};

class PreviewCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(PreviewCharsetTest, DeclaredCharsetDecodesAndPageSaysUtf8First)
{
    // The page stays a QByteArray so that the search checks the UTF-8 bytes themselves.
    const QByteArray page = PreviewDocument::build(crlf(GetParam().message), kPrefix).html();
    EXPECT_TRUE(page.contains(GetParam().expected)) << page.toStdString();
    // The page is served as UTF-8: its first charset declaration must say so, before
    // any declaration the body carried.
    const qsizetype ours = page.indexOf("<meta charset=\"utf-8\">");
    ASSERT_GE(ours, 0);
    // Lower-casing finds the name in either case and keeps the length, so this offset can be
    // compared with the one above. Rows whose page never mentions iso-8859 give -1 and pass.
    const qsizetype theirs = page.toLower().indexOf("iso-8859", 0);
    EXPECT_TRUE(theirs < 0 || theirs > ours);
}

// The same letter arrives as different bytes: 0xCF in windows-1251 and =F0 in KOI8-R must both
// become D0 9F in UTF-8. In the first row, 0xE9 becomes C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PreviewCharsetTest,
    ::testing::Values(
        CharsetCase{"html_latin1_with_own_meta",
                    "Content-Type: text/html; charset=ISO-8859-1\n\n"
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=iso-8859-1\"></head><body>caf\xe9 cr\xe8me</body></html>\n",
                    "caf\xc3\xa9 cr\xc3\xa8me"},
        CharsetCase{"plain_windows1251",
                    "Content-Type: text/plain; charset=windows-1251\n\n\xcf\xf0\xe8\xe2\xe5\xf2\n",
                    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        CharsetCase{"html_koi8r_quoted_printable",
                    "Content-Type: text/html; charset=koi8-r\nContent-Transfer-Encoding: "
                    "quoted-printable\n\n"
                    "<b>=F0=D2=C9=D7=C5=D4</b>\n",
                    "<b>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</b>"}),
    [](const ::testing::TestParamInfo<CharsetCase> &info) { return std::string(info.param.name); });

struct RewriteCase {
    const char *name;
    const char *html;
    const char *expected;
};

class CidRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(CidRewriteTest, RewritesReferencesOnly)
{
    // The whole string is compared, so a change to quotes, tag case or neighbouring attributes
    // fails the row too.
    EXPECT_EQ(PreviewDocument::rewriteCidReferences(QString::fromUtf8(GetParam().html), kPrefix),
              QString::fromUtf8(GetParam().expected));
}

// The scheme matches in any case, and the original quoting is kept, even when there is none. An id
// that is already percent-encoded is not encoded twice: a%20b stays as it is and does not become
// a%2520b. In the text row, cid: is followed by a blank and stands outside any attribute, so it is
// left alone.
INSTANTIATE_TEST_SUITE_P(
    References, CidRewriteTest,
    ::testing::Values(
        RewriteCase{"double_quoted", "<img src=\"cid:a@b\">",
                    "<img src=\"orvo-preview:/1/part/a%40b\">"},
        RewriteCase{"single_quoted_upper_case", "<IMG SRC='CID:a@b'>",
                    "<IMG SRC='orvo-preview:/1/part/a%40b'>"},
        RewriteCase{"unquoted", "<img src=cid:x.png alt=y>",
                    "<img src=orvo-preview:/1/part/x.png alt=y>"},
        RewriteCase{"css_url", "<td style=\"background:url('cid:bg')\">",
                    "<td style=\"background:url('orvo-preview:/1/part/bg')\">"},
        RewriteCase{"percent_encoded_id", "<img src=\"cid:a%20b%40c\">",
                    "<img src=\"orvo-preview:/1/part/a%20b%40c\">"},
        RewriteCase{"text_mention_kept", "<p>write cid: in the box</p>",
                    "<p>write cid: in the box</p>"},
        RewriteCase{"two_references", "<img src=\"cid:1\"><img src=\"cid:2\">",
                    "<img src=\"orvo-preview:/1/part/1\"><img src=\"orvo-preview:/1/part/2\">"}),
    [](const ::testing::TestParamInfo<RewriteCase> &info) { return std::string(info.param.name); });

} // namespace
