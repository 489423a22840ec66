// What mail carries inside its parts: files in an Outlook TNEF (winmail.dat) or
// uuencoded, flowed paragraphs, a part with two Content-Type fields. One fixture per
// shape; each row says what a memo of it holds and what the grid and preview show.

#include "convert/CEmlConverter.h"
#include "convert/MessageContent.h"
#include "convert/PreviewDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::dataPath;
using testsupport::readFile;

namespace {

struct CarriedCase {
    const char *name;
    const char *fixture;
    int htmlMode;
    /// The Body: exactly this text, or with a leading "~" these "|"-separated pieces in order.
    const char *body;
    const char *bodyLacks;   ///< text the Body must not hold; empty for none
    const char *attachments; ///< the memo's attachment names in order, joined with "|"
    const char *warning;     ///< a piece of the one warning expected; empty for none
};

void PrintTo(const CarriedCase &c, std::ostream *os)
{
    *os << c.name;
}

const CarriedCase kCases[] = {
    {"TNEF with two files", "tnef-two-attachments.eml", 0,
     "The two files are in the winmail.dat.\n", "", "winmail.dat|AUTHORS|README", ""},
    {"TNEF whose RTF is the only body", "tnef-rtf-body-only.eml", 0,
     "~aafgag'alga'kgk\n\nagka;kgag|af;kafkk'g", "fonttbl", "winmail.dat", ""},
    {"TNEF cut short", "tnef-broken.eml", 0, "See the attachment.\n", "", "winmail.dat",
     "\"winmail.dat\" could not be read as a TNEF file (the TNEF reader says: ERROR: Checksum"},
    {"x-uuencode with blanks lost at line ends", "x-uuencode-trimmed-lines.eml", 0,
     "The file is attached.\n", "", "zeros.bin", ""},
    {"uuencoded block in a text body", "uuencoded-block-in-body.eml", 0,
     "Here is the file you asked for:\n\n\nRegards,\nOld Mailer\n", "begin 644", "hello.txt", ""},
    {"format=flowed with DelSp and quotes", "format-flowed-delsp-quotes.eml", 0,
     "This paragraph was wrapped by the sender's mailer at a soft break.\n"
     "From here a stuffed line.\n"
     "> A quoted paragraph that goes on over two lines.\n"
     ">> Deeper quoting stays at its depth.\n"
     "Last line.\n-- \nSignature\n",
     "", "", ""},
    {"two Content-Type fields, text", "two-content-type-fields.eml", 0, "Plain words.\n",
     "Content-Type", "", ""},
    {"two Content-Type fields, HTML", "two-content-type-fields.eml", 1, "~<p>HTML words.</p>",
     "--alt", "", ""},
};

class CarriedContent : public testing::TestWithParam<CarriedCase> {
protected:
    QByteArray bytes() const
    {
        const QByteArray b = readFile(dataPath(QStringLiteral("mime/") + GetParam().fixture));
        EXPECT_FALSE(b.isEmpty()) << GetParam().fixture;
        return b;
    }
};

TEST_P(CarriedContent, MemoHoldsWhatThePartsCarry)
{
    const CarriedCase &c = GetParam();
    CEmlConverter engine;
    engine.m_bHtmlBody = c.htmlMode;
    const auto draft = engine.BuildMemo(bytes());
    const QString body = QString::fromUtf8(
        draft->bodyKind == MemoDraft::BodyKind::Html ? draft->bodyHtml : draft->bodyText);
    const QString expected = QString::fromUtf8(c.body);
    if (expected.startsWith(QLatin1Char('~'))) {
        qsizetype from = 0;
        for (const QString &piece : expected.mid(1).split(QLatin1Char('|'))) {
            const qsizetype at = body.indexOf(piece, from);
            EXPECT_GE(at, 0) << "[" << piece.toStdString()
                             << "] not in order in: " << body.toStdString();
            from = at < 0 ? from : at + piece.size();
        }
    } else {
        EXPECT_EQ(body.toStdString(), expected.toStdString());
    }
    if (*c.bodyLacks) {
        EXPECT_FALSE(body.contains(QString::fromUtf8(c.bodyLacks))) << body.toStdString();
    }

    QStringList names;
    for (const auto &attachment : draft->attachments)
        names << attachment.name;
    EXPECT_EQ(names.join(QLatin1Char('|')).toStdString(), c.attachments);
    // The preview lists what the memo stores, and the grid flags it.
    EXPECT_EQ(engine.GetAttachmentNameList(bytes()), names);
    EXPECT_EQ(engine.ReadSummary(bytes()).bHasAttachment, !names.isEmpty());

    if (*c.warning) {
        ASSERT_EQ(draft->warnings.size(), 1) << draft->warnings.join(u'\n').toStdString();
        EXPECT_TRUE(draft->warnings.front().contains(QString::fromUtf8(c.warning)))
            << draft->warnings.front().toStdString();
    } else {
        EXPECT_TRUE(draft->warnings.isEmpty()) << draft->warnings.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CarriedContent, testing::ValuesIn(kCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

const MemoDraft::Attachment *attachmentNamed(const MemoDraft &draft, const char *name)
{
    for (const auto &attachment : draft.attachments)
        if (attachment.name == QLatin1String(name))
            return &attachment;
    return nullptr;
}

TEST(CarriedFiles, KeepTheirBytes)
{
    CEmlConverter engine;
    const auto tnef = engine.BuildMemo(readFile(dataPath("mime/tnef-two-attachments.eml")));
    ASSERT_TRUE(attachmentNamed(*tnef, "AUTHORS") && attachmentNamed(*tnef, "README"));
    EXPECT_EQ(attachmentNamed(*tnef, "AUTHORS")->content.size(), 244);
    EXPECT_EQ(attachmentNamed(*tnef, "README")->content.size(), 893);
    EXPECT_TRUE(attachmentNamed(*tnef, "AUTHORS")->content.trimmed().startsWith("Authors"));

    // A file that could not be read as TNEF is kept whole.
    const auto broken = engine.BuildMemo(readFile(dataPath("mime/tnef-broken.eml")));
    ASSERT_TRUE(attachmentNamed(*broken, "winmail.dat"));
    EXPECT_EQ(attachmentNamed(*broken, "winmail.dat")->content.size(), 700);

    const auto uu = engine.BuildMemo(readFile(dataPath("mime/x-uuencode-trimmed-lines.eml")));
    ASSERT_TRUE(attachmentNamed(*uu, "zeros.bin"));
    EXPECT_EQ(attachmentNamed(*uu, "zeros.bin")->content,
              QByteArray("trailing zero bits\0\0\0\0\0\0", 24).repeated(8));

    const auto block = engine.BuildMemo(readFile(dataPath("mime/uuencoded-block-in-body.eml")));
    ASSERT_TRUE(attachmentNamed(*block, "hello.txt"));
    EXPECT_EQ(attachmentNamed(*block, "hello.txt")->content, "hello from 1994\n");
}

TEST(CarriedFiles, ABlockInFlowedTextIsReadBeforeItsLinesAreJoined)
{
    // The encoded line ends in blanks, which flowed text would read as a soft break.
    QByteArray bytes = readFile(dataPath("mime/uuencoded-block-in-body.eml"));
    bytes.replace("charset=us-ascii", "charset=us-ascii; format=flowed");
    ASSERT_TRUE(bytes.contains("\"@  \n"));
    CEmlConverter engine;
    const auto draft = engine.BuildMemo(bytes);
    ASSERT_TRUE(attachmentNamed(*draft, "hello.txt"));
    EXPECT_EQ(attachmentNamed(*draft, "hello.txt")->content, "hello from 1994\n");
}

TEST(CarriedFiles, TextThatOnlyLooksLikeABlockStaysText)
{
    // A "begin" line with no uuencode after it, and a block never ended.
    const QByteArray bytes = "Subject: s\n\nbegin 644 plans for the weekend\nWe meet at ten.\n"
                             "end\n\nbegin 644 x.bin\n#86)C\n";
    CEmlConverter engine;
    const auto draft = engine.BuildMemo(bytes);
    EXPECT_TRUE(draft->attachments.empty());
    EXPECT_EQ(draft->bodyText, bytes.mid(bytes.indexOf("\n\n") + 2));
    EXPECT_FALSE(engine.ReadSummary(bytes).bHasAttachment);
}

TEST(FlowedText, PreviewAndHtmlModeShowTheParagraphsJoined)
{
    const QByteArray bytes = readFile(dataPath("mime/format-flowed-delsp-quotes.eml"));
    const PreviewDocument page = PreviewDocument::build(bytes, QStringLiteral("part:"));
    EXPECT_TRUE(page.html().contains("wrapped by the sender&#39;s mailer at a soft break.") ||
                page.html().contains("wrapped by the sender's mailer at a soft break."))
        << page.html().toStdString();

    // Beside an HTML part, the flowed text is written to wrap.
    QByteArray mixed = "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                       "Content-Type: text/plain; format=flowed\n\nOne para \ngraph.\n--b\n"
                       "Content-Type: text/html\n\n<p>and HTML</p>\n--b--\n";
    CEmlConverter engine;
    engine.m_bHtmlBody = 1;
    const auto draft = engine.BuildMemo(mixed);
    EXPECT_TRUE(
        draft->bodyHtml.contains("<pre style=\"white-space:pre-wrap\">One para graph.</pre>"))
        << draft->bodyHtml.toStdString();
}

} // namespace

namespace {

TEST(LongBody, IsStoredWholeAsUtf8AndTheLogSaysANotesClientShowsLess)
{
    // Long enough to be held only as UTF-8, and in a charset that is not UTF-8: it is
    // converted a piece at a time.
    const QByteArray line = "caf\xe9 au lait\n";
    const QByteArray text = line.repeated(kLargeTextBytes / line.size() + 1);
    const QByteArray bytes =
        "Subject: long\nContent-Type: text/plain; charset=iso-8859-1\n\n" + text;
    CEmlConverter engine;
    const auto draft = engine.BuildMemo(bytes);
    ASSERT_EQ(draft->bodyKind, MemoDraft::BodyKind::Text);
    EXPECT_EQ(draft->bodyText, QString::fromLatin1(text).toUtf8());
    ASSERT_EQ(draft->warnings.size(), 1);
    EXPECT_TRUE(draft->warnings.front().contains(
        QStringLiteral("more than the 64 KB of a text item a Notes client shows")))
        << draft->warnings.front().toStdString();

    // Up to that size, no word of it.
    const QByteArray fits = "Subject: s\n\n" + QByteArray(65535, 'x');
    EXPECT_TRUE(engine.BuildMemo(fits)->warnings.isEmpty());
}

} // namespace
