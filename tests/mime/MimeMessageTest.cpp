/*
 * Pins down how MimeMessage turns raw bytes into header values and a flat list of leaves. Header
 * lookups answer for the top level, while leaves() lists the parts depth first, and a position in
 * that list is the index that content() takes. content() undoes the transfer encoding and leaves
 * the charset to mime::decodeText(). Most messages are written inline; the NestedMessage fixture
 * reads a larger one from the test data. Damaged or incomplete structure must still yield a leaf
 * with the body in it.
 */
#include "mime/MimeMessage.h"
#include "MimeFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using mime::MimeMessage;
using mimefixtures::crlf;
using mimefixtures::fixture;

TEST(MimeMessageHeaders, NamesCompareWithoutCase)
{
    const QByteArray bytes = "SUBJECT: upper\nfrom: lower\nX-Mixed-Case: yes\n\nbody\n";
    const MimeMessage message(bytes);
    EXPECT_EQ(message.header("Subject").value_or("?"), "upper");
    EXPECT_EQ(message.header("FROM").value_or("?"), "lower");
    EXPECT_EQ(message.header("x-mixed-case").value_or("?"), "yes");
    EXPECT_FALSE(message.header("To").has_value());
    // A field name must match in full; a mere prefix of "Subject" finds nothing.
    EXPECT_FALSE(message.header("Subj").has_value());
}

TEST(MimeMessageHeaders, FirstFieldOfANameCounts)
{
    const MimeMessage message(QByteArray("Subject: first\nSubject: second\n\n"));
    EXPECT_EQ(message.header("Subject").value_or("?"), "first");
}

TEST(MimeMessageHeaders, FoldedValuesAreUnfolded)
{
    const QByteArray bytes =
        crlf("Subject: a folded\n   subject line\nTo: one@example.com,\n\ttwo@example.com\n"
             "X-Words: =?utf-8?Q?caf=C3?=\n =?utf-8?Q?=A9?=\n\nbody\n");
    const MimeMessage message(bytes);
    // Unfolding takes out the line break and nothing else, so the three blanks that began the
    // second line remain.
    EXPECT_EQ(message.header("Subject").value_or("?"), "a folded   subject line");
    EXPECT_EQ(message.header("To").value_or("?"), "one@example.com,\ttwo@example.com");
    // The two bytes of "é", C3 and A9, sit in different encoded words. They must be joined before
    // the charset is applied, or each half would be invalid UTF-8. The blank between the two words
    // is dropped here, while rawHeader() keeps it.
    EXPECT_EQ(message.header("X-Words").value_or("?"), u"café"_qs);
    EXPECT_EQ(message.rawHeader("X-Words").value_or("?"), "=?utf-8?Q?caf=C3?= =?utf-8?Q?=A9?=");
}

TEST(MimeMessageHeaders, EmptyAndRaw8BitValues)
{
    // FC on its own is not valid UTF-8; read as Latin-1 it is "ü". The first field shows that a
    // present but empty header gives an empty value, not a missing one.
    const MimeMessage message(QByteArray("Subject:\nFrom: J\xFCrgen <j@example.org>\n\n"));
    EXPECT_EQ(message.header("Subject").value_or("?"), "");
    EXPECT_EQ(message.header("From").value_or("?"), u"Jürgen <j@example.org>"_qs);
}

TEST(MimeMessageHeaders, MboxFromLineAndBlankFirstLineAreSkipped)
{
    const MimeMessage fromLine(
        QByteArray("From someone@example.org Mon Jan  1 00:00:00 2001\nSubject: s\n\nbody\n"));
    EXPECT_EQ(fromLine.header("Subject").value_or("?"), "s");
    // The first line holds blanks and is not truly empty. Were it taken for the end of the header
    // block, the subject would land in the body.
    const MimeMessage blankLine(QByteArray("        \nSubject: t\n\nbody\n"));
    EXPECT_EQ(blankLine.header("Subject").value_or("?"), "t");
    ASSERT_EQ(blankLine.leaves().size(), 1u);
    EXPECT_EQ(blankLine.content(0), "body\n");
}

/// multipart/mixed { alternative { text/plain, related { text/html, inline image } },
///                   forwarded message/rfc822, PDF attachment }
class NestedMessage : public testing::Test {
protected:
    // `bytes` must stay declared before `message`, since members are initialised in the order of
    // declaration and `message` is built from it.
    QByteArray bytes = fixture("nested-forward-inline-image.eml");
    MimeMessage message{bytes};
};

TEST_F(NestedMessage, HeadersOfTheTopLevelOnly)
{
    EXPECT_EQ(message.header("From").value_or("?"), u"Jürgen Müller <juergen@example.org>"_qs);
    EXPECT_EQ(message.header("Subject").value_or("?"), "Quarterly report, with a forwarded note");
    EXPECT_EQ(message.header("Date").value_or("?"), "Tue, 15 Mar 2011 10:20:30 +0530");
    EXPECT_FALSE(message.wasTruncated());
}

TEST_F(NestedMessage, LeavesDepthFirstInMessageOrder)
{
    const auto &leaves = message.leaves();
    ASSERT_EQ(leaves.size(), 5u);
    EXPECT_EQ(leaves[0].contentType, "text/plain");
    EXPECT_EQ(leaves[1].contentType, "text/html");
    EXPECT_EQ(leaves[2].contentType, "image/png");
    // The forwarded message counts as one leaf. Its own parts do not appear here; they show up
    // only when its bytes are read as a message of their own.
    EXPECT_EQ(leaves[3].contentType, "message/rfc822");
    EXPECT_EQ(leaves[4].contentType, "application/pdf");

    EXPECT_TRUE(leaves[0].inAlternative);
    EXPECT_TRUE(leaves[1].inAlternative);
    // The image sits in a related part inside the alternative, so the flag is passed down through
    // containers in between and is not just a matter of the direct parent.
    EXPECT_TRUE(leaves[2].inAlternative);
    EXPECT_FALSE(leaves[3].inAlternative);
    EXPECT_FALSE(leaves[4].inAlternative);
}

TEST_F(NestedMessage, LeafFields)
{
    const auto &leaves = message.leaves();
    ASSERT_EQ(leaves.size(), 5u);
    EXPECT_EQ(leaves[0].mainType, "text");
    EXPECT_EQ(leaves[0].charset, "iso-8859-1");
    EXPECT_TRUE(leaves[0].isText());
    EXPECT_FALSE(leaves[0].hasFileName());

    EXPECT_EQ(leaves[2].mainType, "image");
    EXPECT_EQ(leaves[2].disposition, "inline");
    EXPECT_EQ(leaves[2].contentId, "chart@example.org");
    EXPECT_FALSE(leaves[2].hasFileName());

    EXPECT_EQ(leaves[3].mainType, "message");
    EXPECT_EQ(leaves[3].enclosedSubject, u"Re: Café"_qs);

    EXPECT_EQ(leaves[4].disposition, "attachment");
    // Both names are kept apart, as the Content-Type and the Content-Disposition may disagree;
    // fileName() then picks the one from the disposition.
    EXPECT_EQ(leaves[4].nameParam, u"Résumé.pdf"_qs);
    EXPECT_EQ(leaves[4].filenameParam, u"€ budget.pdf"_qs);
    // The disposition's filename is the sender's file name.
    EXPECT_EQ(leaves[4].fileName(), u"€ budget.pdf"_qs);
}

TEST_F(NestedMessage, ContentIsTransferDecodedOnDemand)
{
    // content() gives bytes in the part's own charset, here iso-8859-1, so they need decodeText()
    // before they can be compared as text.
    EXPECT_EQ(mime::decodeText(message.content(0), message.leaves()[0].charset),
              u"Grüße, see the chart."_qs);
    EXPECT_TRUE(message.content(2).startsWith("\x89PNG\r\n\x1A\n"));
    EXPECT_EQ(message.content(4), "%PDF-1.4\n% tiny\n");
    // encodedSize measures the part as it stands in the message, before decoding, so it must not
    // be taken for the size of the content.
    EXPECT_GT(message.leaves()[4].encodedSize, message.content(4).size());
    // An index past the last leaf gives empty content, so callers get no error to tell it from an
    // empty part.
    EXPECT_TRUE(message.content(99).isEmpty());
}

TEST_F(NestedMessage, ForwardedMessageBytesAsTheyStand)
{
    const QByteArray forwarded = message.content(3);
    EXPECT_TRUE(forwarded.startsWith(
        "From: Bob <bob@example.net>\r\nSubject: =?iso-8859-1?Q?Re:_Caf=E9?=\r\n"));
    EXPECT_TRUE(forwarded.endsWith("xyz\r\n--inner--\r\n"));
    // The content must be one unbroken stretch of the original bytes, line ends included. With no
    // transfer encoding to undo, its size equals encodedSize.
    EXPECT_TRUE(bytes.contains(forwarded));
    EXPECT_EQ(message.leaves()[3].encodedSize, forwarded.size());

    // Read on its own, the enclosed message gives its own parts.
    const MimeMessage inner(forwarded);
    ASSERT_EQ(inner.leaves().size(), 2u);
    EXPECT_EQ(inner.leaves()[1].nameParam, "inner.bin");
}

TEST(MimeMessageLeaves, SinglePartMessageIsItsOwnLeaf)
{
    const MimeMessage message(crlf("Subject: x\nContent-Type: TEXT/HTML; Charset=\"UTF-8\"\n"
                                   "Content-Transfer-Encoding: Base64\n\nPGI+aGk8L2I+\n"));
    ASSERT_EQ(message.leaves().size(), 1u);
    // The type and the charset are stored in lower case, so code that reads a leaf can compare
    // them directly.
    EXPECT_EQ(message.leaves()[0].contentType, "text/html");
    EXPECT_EQ(message.leaves()[0].charset, "utf-8");
    EXPECT_EQ(message.content(0), "<b>hi</b>");
}

TEST(MimeMessageLeaves, LineBreakBeforeABoundaryIsNotContent)
{
    // The closing boundary is the file's last line, without a line break of its own.
    const MimeMessage message(
        QByteArray("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n"
                   "data\r\n\r\n--b\r\n\r\nmore\r\n--b--"));
    ASSERT_EQ(message.leaves().size(), 2u);
    // Two line breaks stand before the boundary: the first ends the "data" line and is content,
    // the second belongs to the boundary.
    EXPECT_EQ(message.content(0), "data\r\n");
    EXPECT_EQ(message.content(1), "more");
}

TEST(MimeMessageLeaves, NoContentTypeCountsAsText)
{
    const MimeMessage message(QByteArray("Subject: x\n\nplain body\n"));
    ASSERT_EQ(message.leaves().size(), 1u);
    // contentType stays empty when the header is missing, while mainType falls back to "text".
    // Code that must know whether a type was given has to look at contentType.
    EXPECT_EQ(message.leaves()[0].contentType, "");
    EXPECT_EQ(message.leaves()[0].mainType, "text");
    EXPECT_TRUE(message.leaves()[0].isText());
    EXPECT_EQ(message.content(0), "plain body\n");
}

TEST(MimeMessageLeaves, UnusableContentTypeCountsAsText)
{
    // The value has no slash and so no subtype; it is treated as if the field were missing.
    const MimeMessage message(QByteArray("Content-Type: garbage\n\nstill text\n"));
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_EQ(message.leaves()[0].contentType, "");
    EXPECT_EQ(message.leaves()[0].mainType, "text");
}

TEST(MimeMessageLeaves, FieldNamesAndTypesInAnyCase)
{
    const MimeMessage message(
        QByteArray("CONTENT-TYPE: MULTIPART/ALTERNATIVE; BOUNDARY=b\n\n--b\n"
                   "content-type: Text/Plain\n\nplain\n--b\n"
                   "Content-type: text/HTML\ncontent-disposition: INLINE\n\n<p>html</p>\n--b--\n"));
    ASSERT_EQ(message.leaves().size(), 2u);
    EXPECT_EQ(message.leaves()[0].contentType, "text/plain");
    EXPECT_EQ(message.leaves()[1].contentType, "text/html");
    EXPECT_EQ(message.leaves()[1].disposition, "inline");
    EXPECT_TRUE(message.leaves()[1].inAlternative);
    EXPECT_EQ(message.content(1), "<p>html</p>");
}

TEST(MimeMessageLeaves, DigestPartsDefaultToMessages)
{
    // The empty line right after each boundary ends an empty part header, so the Subject lines
    // belong to the enclosed messages. Inside multipart/digest a part without a type defaults to
    // message/rfc822, not to text/plain.
    const MimeMessage message(
        QByteArray("Content-Type: multipart/digest; boundary=d\n\n--d\n\n"
                   "Subject: first\n\none\n--d\n\nSubject: second\n\ntwo\n--d--\n"));
    ASSERT_EQ(message.leaves().size(), 2u);
    EXPECT_EQ(message.leaves()[0].contentType, "message/rfc822");
    EXPECT_EQ(message.leaves()[0].enclosedSubject, "first");
    // The line break after "one" belongs to the boundary that follows.
    EXPECT_EQ(message.content(0), "Subject: first\n\none");
    EXPECT_EQ(message.leaves()[1].enclosedSubject, "second");
}

TEST(MimeMessageLeaves, EncodedForwardedMessageIsDecoded)
{
    const QByteArray enclosed = "Subject: =?utf-8?Q?inn=C3=A9r?=\n\nhello\n";
    const MimeMessage message(
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
        "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" +
        enclosed.toBase64() + "\n--b--\n");
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_EQ(message.leaves()[0].contentType, "message/rfc822");
    // The subject can only be found once the base64 is undone, so the enclosed header has to be
    // read from the decoded bytes.
    EXPECT_EQ(message.leaves()[0].enclosedSubject, u"innér"_qs);
    EXPECT_EQ(message.content(0), enclosed);
}

TEST(MimeMessageLeaves, MultipartWithoutReadablePartsKeepsItsBody)
{
    // A boundary that is never used: the body is kept whole as one leaf.
    const MimeMessage unused(
        QByteArray("Content-Type: multipart/mixed; boundary=never\n\nJust text.\n--other\nmore\n"));
    ASSERT_EQ(unused.leaves().size(), 1u);
    EXPECT_EQ(unused.leaves()[0].mainType, "multipart");
    // "--other" looks like a boundary but is not the declared one, so it stays in the body as
    // ordinary text.
    EXPECT_EQ(unused.content(0), "Just text.\n--other\nmore\n");

    const MimeMessage noBoundary(QByteArray(
        "Content-Type: multipart/mixed\n\n--x\nContent-Type: text/plain\n\nhi\n--x--\n"));
    ASSERT_EQ(noBoundary.leaves().size(), 1u);
    EXPECT_EQ(noBoundary.leaves()[0].contentType, "multipart/mixed");
    EXPECT_TRUE(noBoundary.content(0).contains("hi"));
}

TEST(MimeMessageLeaves, TextWithoutHeaderBlockIsOneLeaf)
{
    // The first line has no colon and cannot be a header field, so the whole input, first line
    // included, counts as body.
    const QByteArray bytes = "This is a simple message not having headers.\nSecond line.\n";
    const MimeMessage message(bytes);
    EXPECT_FALSE(message.header("Subject").has_value());
    ASSERT_EQ(message.leaves().size(), 1u);
    EXPECT_EQ(message.leaves()[0].mainType, "text");
    EXPECT_EQ(message.content(0), bytes);
}

// Content as written is handed on without a copy where the message owns its bytes, and
// always outlives the message.
TEST(MimeMessageLeaves, ContentAsWrittenSharesTheMessagesBytes)
{
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9f escape.
    const QByteArray text = "Content-Transfer-Encoding: 8bit\n\nGr\xc3\xbc\xc3\x9f"
                            "e\n";
    // Declared outside the inner block so that both results are checked after the messages and
    // their buffers are gone.
    QByteArray shared, lent;
    const char *where = nullptr;
    {
        const QByteArray bytes(text.constData(), text.size()); // a buffer of its own
        const MimeMessage owned(bytes);
        const QByteArrayView asWritten = owned.contentAsWritten(0).value_or(QByteArrayView());
        ASSERT_EQ(asWritten, QByteArrayView("Gr\xc3\xbc\xc3\x9f"
                                            "e\n"));
        shared = owned.sharedContent(asWritten);
        where = asWritten.data();

        // fromRawData() wraps memory it does not own. Sharing it would leave `lent` dependent on
        // somebody else's buffer, so here sharedContent() has to copy.
        const MimeMessage borrowed(QByteArray::fromRawData(text.constData(), text.size()));
        lent = borrowed.sharedContent(borrowed.contentAsWritten(0).value_or(QByteArrayView()));
        EXPECT_NE(lent.constData(), text.constData() + text.indexOf("Gr")) << "copied";
    }
    // The address is compared, not just the text: equal bytes at another place would mean that a
    // copy was made.
    EXPECT_EQ(shared.constData(), where) << "the same bytes, kept alive";
    EXPECT_EQ(shared, "Gr\xc3\xbc\xc3\x9f"
                      "e\n");
    EXPECT_EQ(lent, shared);
}

TEST(MimeMessage, CanBeMoved)
{
    MimeMessage first(QByteArray("Subject: moved\n\nbody"));
    // Only `second` is used from here on; nothing is expected of the object that was moved from.
    MimeMessage second(std::move(first));
    EXPECT_EQ(second.header("Subject").value_or("?"), "moved");
    EXPECT_EQ(second.content(0), "body");
}

} // namespace
