/*
 * Compares two ways of reading a message: a scan of its structure and the full parser. Each case
 * states whether the scan may answer or has to leave the message to the parser, and in both cases
 * the outcome must equal a reading by the parser alone. Most cases are one small change to a
 * shared sample message, kMixed. A last test checks the scan against fixed values, since agreement
 * alone would not show a mistake that both readings share.
 */
#include "MimeFixtures.h"
#include "mime/MimeMessage.h"
#include "support/MimeReading.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using mime::MimeMessage;
using mimefixtures::crlf;

// `name` is free text here; it is made into a valid test name when the cases are instantiated.
struct ReadingCase {
    const char *name;
    QByteArray bytes;
    bool fromStructure; ///< read from the scan; otherwise left to the parser
};

// Many cases find their place in this text by exact wording, so a change to a line here can leave
// a replacement without a match. It yields five leaves: the two alternatives, the PDF, the
// forwarded message and an empty text part.
const QByteArray kMixed = "From: A <a@example.com>\n"
                          "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\n"
                          "Content-Type: multipart/mixed; boundary=\"outer\"\n"
                          "\n"
                          "This is a multi-part message in MIME format.\n"
                          "\n"
                          "--outer\n"
                          "Content-Type: multipart/alternative; boundary=inner\n"
                          "\n"
                          "--inner\n"
                          "Content-Type: text/plain; charset=utf-8\n"
                          "Content-Transfer-Encoding: quoted-printable\n"
                          "\n"
                          "Gr=C3=BC=C3=9Fe\n"
                          "--inner\n"
                          "Content-Type: text/html\n"
                          "\n"
                          "<p>Hi</p>\n"
                          "--inner--\n"
                          "--outer\n"
                          "Content-Type: application/pdf; name=\"a b.pdf\"\n"
                          "Content-Disposition: attachment; filename*=utf-8''%C3%A4.pdf\n"
                          "Content-Transfer-Encoding: base64\n"
                          "Content-ID: <part1@example.com>\n"
                          "\n"
                          "JVBERi0xLjQK\n"
                          "--outer\n"
                          "Content-Type: message/rfc822\n"
                          "\n"
                          "Subject: forwarded\n"
                          "Content-Type: multipart/mixed; boundary=fwd\n"
                          "\n"
                          "--fwd\n"
                          "\n"
                          "inside\n"
                          "--fwd--\n"
                          "\n"
                          "--outer\n"
                          "Content-Type: text/plain\n"
                          "\n"
                          "--outer--\n"
                          "epilogue\n";

// Replaces every occurrence, not just the first: "--inner" also changes the closing "--inner--",
// and "multipart/mixed; boundary" also matches in the forwarded message. If `from` does not occur,
// the bytes come back unchanged and the case merely tests the sample again.
QByteArray replaced(QByteArray bytes, QByteArrayView from, QByteArrayView to)
{
    return bytes.replace(from, to);
}

std::vector<ReadingCase> cases()
{
    // A case marked false must still give the right reading, only by way of the parser. Cases that
    // rename a boundary replace both the parameter and the boundary lines, or the part would
    // simply lose its boundary. The NUL case passes the length 12 (9 characters of "Subject: ",
    // the NUL and "=?"), since a view of the plain literal would end at the NUL.
    return {
        {"plain text", "Subject: hi\nFrom: a@example.com\n\nbody\n", true},
        {"multipart, alternative, attachment, forward, empty part", kMixed, true},
        {"the same with CRLF line ends", crlf(kMixed), true},
        {"digest part without a header of its own",
         "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: one\n\nfirst\n--d--\n",
         true},
        {"text after the last boundary line, no line break at the end",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\ntail", true},

        // Left to the parser: each of these a parser may read in a way of its own.
        {"parameters the parser cannot read (a byte above 127 on its own)",
         replaced(kMixed, "multipart/mixed; boundary", "multipart/mixed ; ; \xfe; boundary"),
         false},
        {"a stray character among the parameters",
         replaced(kMixed, "multipart/mixed; boundary", "multipart/mixed; x>y; boundary"), false},
        {"a comment in the Content-Type",
         replaced(kMixed, "multipart/mixed; boundary", "multipart/mixed (c); boundary"), false},
        {"a multipart without its closing boundary", replaced(kMixed, "--outer--\n", ""), false},
        {"a line that nearly is a boundary", replaced(kMixed, "<p>Hi</p>", "--innerX"), false},
        {"a closing boundary with text after it", replaced(kMixed, "--inner--", "--inner--x"),
         false},
        {"a part's header line that is no field",
         replaced(kMixed, "Content-Type: text/html\n", "Content-Type: text/html\nno field\n"),
         false},
        {"two Content-Type fields in a part: the first counts on both readings",
         replaced(kMixed, "Content-Type: text/html\n",
                  "Content-Type: text/html\nContent-Type: "
                  "text/plain\n"),
         true},
        {"two Content-Transfer-Encoding fields in a part",
         replaced(kMixed, "Content-Transfer-Encoding: base64\n",
                  "Content-Transfer-Encoding: base64\nContent-Transfer-Encoding: 7bit\n"),
         false},
        {"an encoding name with more after it",
         replaced(kMixed, "Content-Transfer-Encoding: base64\n",
                  "Content-Transfer-Encoding: base64; x\n"),
         false},
        {"a boundary line ending in LF after CRLF text",
         replaced(crlf(kMixed), "<p>Hi</p>\r\n--inner--\r\n", "<p>Hi</p>\r\n--inner--\n"), false},
        {"a NUL byte in a header field",
         replaced(kMixed, "Subject: =?", QByteArrayView("Subject: \0=?", 12)), false},
        {"a blank before a field's colon", replaced(kMixed, "Subject:", "Subject :"), false},
        {"no empty line after the header block", "Subject: only headers\nFrom: a@example.com\n",
         false},
        {"an inner multipart with the outer one's boundary",
         replaced(kMixed, "boundary=inner", "boundary=outer"), false},
        {"an inner boundary that starts with the outer one",
         replaced(replaced(kMixed, "boundary=inner", "boundary=outerX"), "--inner", "--outerX"),
         false},
        {"an RFC 2231 boundary", replaced(kMixed, "boundary=\"outer\"", "boundary*=''outer"),
         false},
        {"an enclosed message that starts with a \"From \" line",
         replaced(kMixed, "\nSubject: forwarded", "\nFrom someone\nSubject: forwarded"), false},
        {"a form feed after the boundary parameter",
         replaced(kMixed, "boundary=\"outer\"", "boundary=outer\f"), false},
        {"a vertical tab before the type",
         replaced(kMixed, "Content-Type: multipart/mixed", "Content-Type: \vmultipart/mixed"),
         false},
        {"a form feed after the encoding of an enclosed message",
         replaced(kMixed, "Content-Type: message/rfc822\n",
                  "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\f\n"),
         false},
        {"an 8-bit byte in the boundary",
         replaced(replaced(kMixed, "boundary=inner", "boundary=\"inn\xe9r\""), "--inner",
                  "--inn\xe9r"),
         false},
        {"an encoded word as the boundary",
         replaced(replaced(kMixed, "boundary=inner", "boundary=\"=?us-ascii?q?inner?=\""),
                  "--inner", "--=?us-ascii?q?inner?="),
         false},
        {"a star inside a parameter name",
         replaced(kMixed, "multipart/mixed; boundary", "multipart/mixed; x*y=1; boundary"), false},
        {"a field name longer than a line",
         replaced(kMixed, "Subject:", QByteArray(5000, 'X') + ": x\nSubject:"), false},
        {"a boundary longer than a line",
         replaced(replaced(kMixed, "boundary=inner", "boundary=" + QByteArray(5000, 'I')),
                  "--inner", "--" + QByteArray(5000, 'I')),
         false},
        {"a multipart whose boundary is never used",
         "Content-Type: multipart/mixed; boundary=b\n\nno parts\n", false},
    };
}

class StructureReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(StructureReading, ReadsAsTheParserDoesOrIsLeftToIt)
{
    const ReadingCase &c = GetParam();
    // Checked apart from the readings below: a message that moved from the scan to the parser
    // unnoticed would still compare equal there.
    EXPECT_EQ(MimeMessage(c.bytes).readFromStructure(), c.fromStructure);
    // For cases marked true this sets the scan against the parser. For the others both sides come
    // from the parser, which shows that giving up on the scan leaves no trace in the result.
    EXPECT_EQ(testsupport::mimeReading(c.bytes, MimeMessage::Reading::Any),
              testsupport::mimeReading(c.bytes, MimeMessage::Reading::ParserOnly));
}

INSTANTIATE_TEST_SUITE_P(Messages, StructureReading, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ReadingCase> &info) {
                             // Test names may hold only letters, digits and underscores, so "plain
                             // text" becomes "plain_text". Two names that differ in punctuation
                             // alone would end up the same and clash.
                             QByteArray name = QByteArray(info.param.name);
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name.toStdString();
                         });

TEST(StructureReading, ReadsWhatTheMessageHolds)
{
    // The scan on its own, not only alike with the parser: the leaves, in order.
    const MimeMessage message(kMixed);
    // Must come first and stop the test: if the parser had read the message, the checks below
    // would say nothing about the scan.
    ASSERT_TRUE(message.readFromStructure());
    ASSERT_EQ(message.leaves().size(), 5u);
    EXPECT_EQ(message.header("Subject"), QStringLiteral("Grüße"));
    // From, Subject and Content-Type; fields of the parts do not count.
    EXPECT_EQ(message.headerFieldCount(), 3);
    // The sample has an empty line before "--outer". Its line break belongs to the boundary, so
    // the preamble ends after one.
    EXPECT_EQ(message.preamble(), "This is a multi-part message in MIME format.\n");
    EXPECT_EQ(message.content(0), "Grüße");
    // Tells the alternatives of one multipart apart, counted from 0 in message order.
    EXPECT_EQ(message.leaves()[0].alternativeBranch, 0);
    EXPECT_EQ(message.leaves()[1].alternativeBranch, 1);
    EXPECT_EQ(message.content(1), "<p>Hi</p>");
    // The Content-Type says "a b.pdf", but the disposition's filename* wins, and its %C3%A4 is
    // decoded as UTF-8 to "ä".
    EXPECT_EQ(message.leaves()[2].fileName(), QStringLiteral("ä.pdf"));
    // The angle brackets around the Content-ID are taken off.
    EXPECT_EQ(message.leaves()[2].contentId, "part1@example.com");
    EXPECT_EQ(message.content(2), "%PDF-1.4\n");
    EXPECT_EQ(message.leaves()[3].enclosedSubject, QStringLiteral("forwarded"));
    EXPECT_TRUE(message.content(3).startsWith("Subject: forwarded\n"));
    // The sample has one more empty line before "--outer"; that line break goes to the boundary
    // and not to the forwarded message.
    EXPECT_TRUE(message.content(3).endsWith("--fwd--\n"));
    // The boundary follows straight after the empty line that ends the part's header. The part
    // still counts as a leaf, with empty content.
    EXPECT_EQ(message.content(4), "");
}

} // namespace
