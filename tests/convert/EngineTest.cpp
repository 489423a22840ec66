// The message-to-memo mapping: items and their order, body rules, the mends over the
// naive mapping (charsets, case, attached text files, nothing dropped), the summary
// and the attachment names.

#include "convert/CEmlConverter.h"
#include "notes/NsfInspector.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using testsupport::dataPath;
using testsupport::readFile;

namespace {

// Takes its argument by value, so the replacement works on its own copy. The input must hold bare
// line feeds only: a text that already has "\r\n" would come out as "\r\r\n".
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

/// A fresh database made from the built template, with one folder to file into.
class EngineStoreTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can take an open
    // database and a valid folder for granted. The session has to be initialised before the
    // database copy is made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("out.nsf"));
        LNCreateDatabaseOptions options;
        // convertOne() expects exactly one document in the file, so documents of the template must
        // not come along with its design.
        options.SetCopyDesignOnly(true);
        ASSERT_EQ(m_engine.m_session.Initialize(), LNNOERROR);
        ASSERT_EQ(m_engine.m_session.CreateDatabaseCopyOrReplica(
                      LNStringTranslate(QStringLiteral(EML2NSF_BINARY_DIR "/bin/sample.nsf")),
                      LNString(), LNStringTranslate(m_path), LNString(), options,
                      &m_engine.m_database),
                  LNNOERROR);
        ASSERT_EQ(m_engine.m_database.CreateFolder(LNString("Inbox"), &m_folder), LNNOERROR);
    }

    /// Converts the message and returns the single document of the database.
    QJsonObject convertOne(const QByteArray &bytes)
    {
        // The converter writes into m_engine.m_database, which SetUp() opened, and files the memo
        // in "Inbox".
        const auto result = m_engine.WriteMemoEx(bytes, m_folder);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so cannot
        // stand in a function that returns one. The error text goes into the failure message.
        EXPECT_TRUE(result.saved) << result.error.toStdString();
        // NsfInspect() reads the file by its path, so the engine closes it first. After that
        // nothing more can be written through m_engine, which limits a test to one convertOne()
        // call.
        EXPECT_EQ(m_engine.m_database.Close(), LNNOERROR);
        QJsonObject inspection;
        EXPECT_EQ(NsfInspect(m_path, &inspection), LNNOERROR);
        const QJsonArray docs = inspection.value(QLatin1String("documents")).toArray();
        EXPECT_EQ(docs.size(), 1);
        // With no document the result is an empty object, since first() needs at least one
        // element. The size check above has already failed the test by then.
        return docs.isEmpty() ? QJsonObject() : docs.first().toObject();
    }

    // Keeps the order of the inspection and lists a repeated name once for each item, so a body
    // cut into three chunks would give "Body" three times.
    static QStringList itemNames(const QJsonObject &doc)
    {
        QStringList names;
        for (const auto &item : doc.value(QLatin1String("items")).toArray())
            names << item.toObject().value(QLatin1String("name")).toString();
        return names;
    }

    // Collects each item of that name in its listed order, since a long body is spread over
    // several "Body" items. The comparison is case-sensitive. The list is empty when the name is
    // absent, so a caller that uses first() must know the item is there.
    static QList<QJsonObject> items(const QJsonObject &doc, const QString &name)
    {
        QList<QJsonObject> found;
        for (const auto &item : doc.value(QLatin1String("items")).toArray()) {
            if (item.toObject().value(QLatin1String("name")).toString() == name)
                found << item.toObject();
        }
        return found;
    }

    // Declared first and therefore destroyed last: the folder with the database file outlives the
    // engine that had it open.
    QTemporaryDir m_dir;
    QString m_path;
    // The fixture opens the session and the database directly in the engine's members, so
    // WriteMemoEx() finds them ready.
    CEmlConverter m_engine;
    LNViewFolder m_folder;
};

// Runs one stored sample message through the whole path, from bytes to database file to
// inspection, and checks items, body and attachments together.
TEST_F(EngineStoreTest, MultipartMessageKeepsEveryPartInItemOrder)
{
    m_engine.m_bHtmlBody = 1;
    const QJsonObject doc = convertOne(readFile(
        dataPath(QStringLiteral("convert/multipart-html-two-same-name-forward-inline-image.eml"))));

    // The whole list is compared, so a missing, extra, repeated or moved item fails. A single
    // "Body" is expected because this HTML fits in one item.
    EXPECT_EQ(itemNames(doc), (QStringList{"Form", "From", "CopyTo", "Subject", "SendTo",
                                           "PostedDate", "Type", "Body"}));
    EXPECT_EQ(items(doc, "Form").first().value("value").toString(), "Memo");
    EXPECT_EQ(items(doc, "From").first().value("value").toString(),
              "\"Ann Example\" <ann@example.com>");
    // Folded header: unfolded, no line break the sender did not write.
    EXPECT_EQ(items(doc, "Subject").first().value("value").toString(),
              "Quarterly figures for March");
    // 10:20:30 at +05:30 is 10:20:30 local on a machine at +05:30 (the tests run there).
    EXPECT_EQ(items(doc, "PostedDate").first().value("type").toString(), "datetime");
    EXPECT_EQ(items(doc, "PostedDate").first().value("value").toString(),
              "2011-03-15T10:20:30+05:30");
    const QJsonObject body = items(doc, "Body").first();
    EXPECT_EQ(body.value("type").toString(), "html");
    // Declared ISO-8859-1 HTML is stored as UTF-8.
    EXPECT_TRUE(body.value("value").toString().contains(QString::fromUtf8("Caf\xc3\xa9")));

    QStringList attachmentNames;
    QList<int> sizes;
    for (const auto &a : doc.value("attachments").toArray()) {
        attachmentNames << a.toObject().value("name").toString();
        sizes << a.toObject().value("size").toInt();
    }
    // The inline image, both same-named PDFs with their own content, the forwarded message.
    EXPECT_EQ(attachmentNames,
              (QStringList{"image001.png", "report.pdf", "report.pdf", "Draft numbers.eml"}));
    // Positions 1 and 2 are the two files called report.pdf. Their sizes of 19 and 21 bytes show
    // that each kept its own data and neither replaced the other. value() gives 0 for a missing
    // position, so a short list fails instead of crashing.
    EXPECT_EQ(sizes.value(1), 19);
    EXPECT_EQ(sizes.value(2), 21);
    EXPECT_NE(doc.value("attachments").toArray().at(1).toObject().value("sha256"),
              doc.value("attachments").toArray().at(2).toObject().value("sha256"));
}

// One body length and the Body items it should be stored as.
struct HtmlSizeCase {
    // Becomes the suffix of the test name, which GoogleTest limits to letters, digits and
    // underscores and wants unique within the suite. The same holds for the name field of the
    // other case tables.
    const char *name;
    // Length of the whole HTML including its tags. It must be at least 26, the 12 bytes of the
    // opening tags plus the 14 of the closing ones.
    int htmlBytes;
    // Bytes in each Body item, in stored order.
    QList<int> itemSizes;
};

// Joins the database fixture with the size table. GoogleTest builds a new fixture for each case,
// so each length is written to its own database.
class HtmlBodyChunks : public EngineStoreTest,
                       public ::testing::WithParamInterface<HtmlSizeCase> {};

TEST_P(HtmlBodyChunks, SplitsLongBodiesIntoOrderedItems)
{
    const HtmlSizeCase &c = GetParam();
    const QByteArray open = "<html><body>";
    const QByteArray close = "</body></html>";
    // The filler makes up what the tags leave: for 65533 bytes it is 65533 - 12 - 14 = 65507 times
    // 'x'.
    QByteArray html = open + QByteArray(c.htmlBytes - open.size() - close.size(), 'x') + close;
    m_engine.m_bHtmlBody = 1;
    // Only the header goes through crlf(). The HTML is appended as it is, so its length stays
    // exactly c.htmlBytes.
    const QJsonObject doc =
        convertOne(crlf("From: a@b\nSubject: s\nContent-Type: text/html\n\n") + html);
    QList<int> sizes;
    QByteArray joined;
    for (const QJsonObject &item : items(doc, "Body")) {
        EXPECT_EQ(item.value("type").toString(), "html");
        // Measured in UTF-8 bytes, the unit of the expected sizes, and not in the UTF-16 units
        // that QString::size() counts.
        sizes << item.value("value").toString().toUtf8().size();
        joined += item.value("value").toString().toUtf8();
    }
    // Checks the number of items, their sizes and their order in one comparison. The joined text
    // below then shows that no byte was lost, repeated or moved at a cut.
    EXPECT_EQ(sizes, c.itemSizes);
    EXPECT_EQ(joined, html);
}

// A chunk ends at a character boundary: no item holds half a UTF-8 sequence.
TEST_F(EngineStoreTest, HtmlChunksNeverSplitACharacter)
{
    // The extra 'x' makes the prefix 13 bytes long, an odd number, so each two-byte character
    // starts at an odd offset. One starts at 32767 and has its second byte at 32768, where a plain
    // cut after 32768 bytes would tear it apart.
    QByteArray html = "<html><body>x";
    for (int i = 0; i < 40000; ++i)
        html += "\xc3\xa9"; // é, two bytes, straddling every 32768-byte mark
    html += "</body></html>";
    m_engine.m_bHtmlBody = 1;
    const QJsonObject doc =
        convertOne(crlf("Subject: s\nContent-Type: text/html; charset=utf-8\n\n") + html);
    QByteArray joined;
    const auto bodies = items(doc, "Body");
    // The HTML is 13 + 80000 + 14 = 80027 bytes, more than two chunks of 32768 can hold. The
    // ASSERT also keeps the loop below from passing over an empty list.
    ASSERT_GE(bodies.size(), 3);
    for (const QJsonObject &item : bodies) {
        const QByteArray chunk = item.value("value").toString().toUtf8();
        // A chunk may be shorter than 32768 bytes, as it gives up a byte when the limit falls
        // inside a character, but it may not be longer.
        EXPECT_LE(chunk.size(), 32768);
        // Half a UTF-8 sequence decoded on its own turns into U+FFFD, so finding that character
        // would reveal a cut in the wrong place.
        EXPECT_FALSE(item.value("value").toString().contains(QChar::ReplacementCharacter));
        joined += chunk;
    }
    EXPECT_EQ(joined, html);
}

// The sizes sit on both sides of the limit. A body of 65533 bytes stays in one item; one byte more
// switches to chunks of 32768, leaving 65534 - 32768 = 32766 for the second. The last size is
// exactly 3 * 32768 and must not produce an empty fourth item.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HtmlBodyChunks,
    ::testing::Values(HtmlSizeCase{"one_item_at_65533", 65533, {65533}},
                      HtmlSizeCase{"two_items_at_65534", 65534, {32768, 32766}},
                      HtmlSizeCase{"three_full_chunks_at_98304", 98304, {32768, 32768, 32768}}),
    [](const auto &info) { return std::string(info.param.name); });

// One message, the body mode it is converted in, and what the stored body should be.
struct BodyCase {
    const char *name;
    // Copied to m_bHtmlBody: 0 asks for a text body, 1 for an HTML body where the message has one.
    int htmlMode;
    // Written with bare line feeds; the test passes it through crlf() before converting.
    QByteArray message;
    const char *expectedType; // "" = no Body
    QStringList expectedText; // found in the body, in this order
};

// Uses the database fixture because the checks are made on the stored Body item, not on the draft
// in memory.
class BodyChoice : public EngineStoreTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyChoice, PicksTheBodyByMode)
{
    const BodyCase &c = GetParam();
    m_engine.m_bHtmlBody = c.htmlMode;
    const QJsonObject doc = convertOne(crlf(c.message));
    const auto bodies = items(doc, "Body");
    // An empty expected type means that no Body item may exist at all, not that one exists with
    // empty text. The return is needed because the checks below read the first item.
    if (QByteArray(c.expectedType).isEmpty()) {
        EXPECT_TRUE(bodies.isEmpty());
        return;
    }
    ASSERT_FALSE(bodies.isEmpty());
    // The type can differ from the mode: a message with only plain text gives a "text" item even
    // when HTML is asked for.
    EXPECT_EQ(bodies.first().value("type").toString(), c.expectedType);
    const QString text = bodies.first().value("value").toString();
    // Each search starts behind the previous match, so the fragments must appear in the listed
    // order without overlapping. If "Before the picture", 18 characters long, is found at 0, the
    // search for "After the picture" starts at 18.
    qsizetype from = 0;
    for (const QString &fragment : c.expectedText) {
        const qsizetype at = text.indexOf(fragment, from);
        EXPECT_GE(at, 0) << fragment.toStdString() << " not in order in: " << text.toStdString();
        // After a miss the position stays where it was, so the remaining fragments are still
        // looked for and reported.
        from = at < 0 ? from : at + fragment.size();
    }
}

// The cases cover the mode crossed with the available part, header names and media types in other
// letter cases, and the choice among several text parts. A part marked as an attachment does not
// compete for the body, while two unmarked text parts around an image are both kept. In the
// charset case six single bytes must come back as six letters through the declared koi8-r.
INSTANTIATE_TEST_SUITE_P(
    Modes, BodyChoice,
    ::testing::Values(
        BodyCase{"text_mode_html_only_becomes_readable_text",
                 0,
                 "Subject: s\nContent-Type: text/html\n\n<html><head><style>p{}</style></head>"
                 "<body><p>Hello &amp; welcome</p><script>x()</script></body></html>",
                 "text",
                 {QStringLiteral("Hello & welcome")}},
        BodyCase{
            "text_mode_empty_html_gives_no_body",
            0,
            "Subject: s\nContent-Type: text/html\n\n<html><body><script>x()</script></body></html>",
            "",
            {}},
        BodyCase{"html_mode_plain_only_is_a_text_item",
                 1,
                 "Subject: s\nContent-Type: text/plain\n\nJust text\n",
                 "text",
                 {QStringLiteral("Just text")}},
        BodyCase{"lower_case_content_type_field_is_recognised",
                 0,
                 "Subject: s\nContent-type: text/plain\n\nLower-case field\n",
                 "text",
                 {QStringLiteral("Lower-case field")}},
        BodyCase{"capitalised_media_type_is_recognised",
                 1,
                 "Subject: s\nContent-Type: Text/HTML\n\n<p>Capitals</p>\n",
                 "html",
                 {QStringLiteral("Capitals")}},
        BodyCase{"attached_text_file_does_not_replace_the_body",
                 0,
                 "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: "
                 "text/plain\n\n"
                 "The real body\n--b\nContent-Type: text/plain; name=notes.txt\n"
                 "Content-Disposition: attachment; filename=notes.txt\n\nFile text\n--b--\n",
                 "text",
                 {QStringLiteral("The real body")}},
        BodyCase{"text_split_around_an_image_is_joined",
                 0,
                 "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: "
                 "text/plain\n\n"
                 "Before the picture\n--b\nContent-Type: image/gif\nContent-Disposition: "
                 "inline\n\nGIF89a\n--b\n"
                 "Content-Type: text/plain\n\nAfter the picture\n--b--\n",
                 "text",
                 {QStringLiteral("Before the picture"), QStringLiteral("After the picture")}},
        BodyCase{
            "declared_charset_of_the_body_is_used",
            0,
            "Subject: s\nContent-Type: text/plain; charset=koi8-r\n\n\xf0\xd2\xc9\xd7\xc5\xd4\n",
            "text",
            {QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")}}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks that a memo that cannot be stored is reported through the result instead of being counted
// as saved.
TEST_F(EngineStoreTest, StoreFailureIsReportedWithItsReason)
{
    // The fixture's database is closed on purpose, so the conversion has nowhere to write and the
    // save must fail.
    EXPECT_EQ(m_engine.m_database.Close(), LNNOERROR);
    const auto result = m_engine.WriteMemoEx(crlf("Subject: s\n\nbody\n"), m_folder);
    EXPECT_FALSE(result.saved);
    // The caller gets the failure in three forms that must agree: the saved flag, a status code
    // other than LNNOERROR, and a readable text.
    EXPECT_NE(result.status, LNNOERROR);
    EXPECT_FALSE(result.error.isEmpty());
    // WriteMemo() has only its return value to report with, and 0 stands for the same failure.
    EXPECT_EQ(m_engine.WriteMemo(crlf("Subject: s\n\nbody\n"), m_folder), 0);
}

// ---- The draft: attachments, names, headers ------------------------------------

struct AttachmentCase {
    // One multipart message and the names its attachments should get.
    const char *name;
    QByteArray message;
    // In the order of the parts. The text part that becomes the body is not listed.
    QStringList expectedNames;
};

// Needs no database, as the names can be read from the draft that BuildMemo() returns.
class AttachmentNaming : public ::testing::TestWithParam<AttachmentCase> {};

TEST_P(AttachmentNaming, StoresEveryNonBodyPartUnderASafeName)
{
    // The session is never initialised here: building a draft has to work without any Notes store.
    CEmlConverter engine;
    const auto draft = engine.BuildMemo(crlf(GetParam().message));
    QStringList names;
    for (const auto &a : draft->attachments)
        names << a.name;
    // Comparing whole lists also catches a body part stored as an attachment, or a part that was
    // dropped.
    EXPECT_EQ(names, GetParam().expectedNames);
}

// Each reserved character becomes one blank, so "Fwd: a/b" gives "Fwd  a b" with two blanks after
// "Fwd". A name with nothing left, such as "/", counts as no name. Generated names share one
// counter whatever their prefix: image001, attachment002, message003. The forwarded mail named
// from its Subject stands between the last two and uses up no number.
INSTANTIATE_TEST_SUITE_P(
    Parts, AttachmentNaming,
    ::testing::Values(
        AttachmentCase{
            "unsafe_characters_become_blanks",
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
            "Content-Type: application/octet-stream; name=\"a/b:c?.txt\"\n\ndata\n--b--\n",
            {"a b c .txt"}},
        AttachmentCase{
            "disposition_filename_alone_names_the_file",
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
            "Content-Type: application/pdf\nContent-Disposition: attachment; "
            "filename=\"only.pdf\"\n\n"
            "%PDF\n--b--\n",
            {"only.pdf"}},
        AttachmentCase{
            "rfc2231_and_encoded_word_names_are_decoded",
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
            "Content-Type: application/pdf\n"
            "Content-Disposition: attachment; filename*=utf-8''%C3%BCbersicht.pdf\n\n%PDF\n--b\n"
            "Content-Type: application/pdf; "
            "name=\"=?iso-8859-1?Q?r=E9sum=E9.pdf?=\"\n\n%PDF\n--b--\n",
            {QString::fromUtf8("\xc3\xbc"
                               "bersicht.pdf"),
             QString::fromUtf8("r\xc3\xa9sum\xc3\xa9.pdf")}},
        AttachmentCase{
            "path_like_names_cannot_escape",
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/zip; "
            "name=\"../../etc/passwd\"\n\nPK\n--b\nContent-Type: image/png; "
            "name=\"/\"\n\npng\n--b--\n",
            {".. .. etc passwd", "image001.png"}},
        AttachmentCase{
            "unnamed_parts_get_names_from_their_type",
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
            "Content-Type: image/jpeg\n\njpg\n--b\nContent-Type: "
            "text/calendar\n\nBEGIN:VCALENDAR\n--b\n"
            "Content-Type: message/rfc822\n\nSubject: Fwd: a/b\n\ninner\n--b\n"
            "Content-Type: message/rfc822\n\nFrom: x@y\n\nno subject\n--b--\n",
            {"image001.jpg", "attachment002.ics", "Fwd  a b.eml", "message003.eml"}},
        AttachmentCase{
            "attachment_disposition_text_without_name_is_kept",
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: "
            "text/plain\n\nbody\n--b\n"
            "Content-Type: text/plain\nContent-Disposition: attachment\n\nlog lines\n--b--\n",
            {"attachment001.txt"}}),
    [](const auto &info) { return std::string(info.param.name); });

// One Subject line as it arrives and the text it should decode to.
struct HeaderCase {
    const char *name;
    QByteArray header; // a Subject header line, folded as sent
    QString expected;
};

// Header decoding is checked in memory, so this suite opens no database either.
class HeaderDecoding : public ::testing::TestWithParam<HeaderCase> {};

// Sends the same header through ReadSummary() and BuildMemo(), since the list a user sees and the
// stored memo must show the same subject.
TEST_P(HeaderDecoding, DecodesWithTheDeclaredCharset)
{
    CEmlConverter engine;
    // The blank line ends the header block. crlf() runs on the joined text, so the line feed
    // inside a folded header also becomes a proper CRLF.
    const MessageSummary summary = engine.ReadSummary(crlf(GetParam().header + "\n\nbody\n"));
    EXPECT_EQ(summary.strSubject, GetParam().expected);
    const auto draft = engine.BuildMemo(crlf(GetParam().header + "\n\nbody\n"));
    // The draft's subject is optional; value_or() turns a missing one into an empty string, so the
    // comparison fails in the normal way.
    EXPECT_EQ(draft->subject.value_or(QString()), GetParam().expected);
}

// In the case of adjacent words the first decodes to "ab" and the second to "def", and the blank
// between them is dropped, giving "abdef". Each word needs decoding by itself because the first
// ends in base64 padding. In a folded value the line break goes and one blank stays. The raw byte
// 0xe9 has no declared charset, so the code page decides.
INSTANTIATE_TEST_SUITE_P(
    Subjects, HeaderDecoding,
    ::testing::Values(
        HeaderCase{"utf8_base64_word", "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?=",
                   QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")},
        HeaderCase{"latin1_q_word",
                   "Subject: =?ISO-8859-1?Q?caf=E9?=", QString::fromUtf8("caf\xc3\xa9")},
        HeaderCase{"koi8r_word_not_misread_as_code_page", "Subject: =?koi8-r?B?8NLJ18XU?=",
                   QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")},
        HeaderCase{"adjacent_padded_base64_words",
                   "Subject: =?utf-8?B?YWI=?= =?utf-8?B?ZGVm?=", QStringLiteral("abdef")},
        HeaderCase{"folded_value_is_unfolded", "Subject: first line\n second line",
                   QStringLiteral("first line second line")},
        HeaderCase{"raw_latin1_falls_back_to_the_code_page", "Subject: caf\xe9",
                   QString::fromUtf8("caf\xc3\xa9")},
        HeaderCase{"plain_ascii", "Subject: plain words", QStringLiteral("plain words")}),
    [](const auto &info) { return std::string(info.param.name); });

// The grid's flag and the preview's list name exactly the attachments a memo stores:
// named parts of any type, and unnamed ones under the name the memo gives them.
TEST(Summary, AttachmentFlagAndNamesFollowWhatTheMemoStores)
{
    struct {
        // Bare line feeds again; the loop converts them.
        const char *message;
        // The one list that the summary flag, the preview names and the attachments of the draft
        // are all measured against.
        QStringList names;
    } cases[] = {
        {"Subject: s\n\ntext only\n", {}},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
         "Content-Type: application/pdf\nContent-Disposition: attachment; "
         "filename=a.pdf\n\n%PDF\n--b--\n",
         {"a.pdf"}},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
         "Content-Type: application/pdf\nContent-Disposition: attachment\n\n%PDF\n--b--\n",
         {"attachment001.pdf"}},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
         "Content-Type: message/rfc822\n\nSubject: inner\nContent-Type: application/pdf; "
         "name=x.pdf\n\n%PDF\n--b--\n",
         {"inner.eml"}},
        {"Content-Type: multipart/related; boundary=b\n\n--b\nContent-Type: text/html\n\n<img "
         "src=cid:i>\n--b\n"
         "Content-Type: image/png\nContent-ID: <i>\n\npng\n--b--\n",
         {"image001.png"}},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
         "Content-Type: text/plain; name=notes.txt\n\nkept as a file\n--b\n"
         "Content-Type: application/pdf; name=\"a,b.pdf\"\n\n%PDF\n--b\n"
         "Content-Type: image/png\nContent-Disposition: inline; filename=pic.png\n\npng\n--b--\n",
         {"notes.txt", "a,b.pdf", "pic.png"}},
        {"", {}},
    };
    // One engine serves all the cases and reads each message three times, so the numbers of
    // generated names must start again at 001 on each call. Otherwise "image001.png" in the fifth
    // case would come out with a higher number.
    CEmlConverter engine;
    for (const auto &c : cases) {
        const QByteArray bytes = crlf(c.message);
        const MessageSummary s = engine.ReadSummary(bytes);
        EXPECT_EQ(s.bHasAttachment, !c.names.isEmpty()) << c.message;
        // ReadSummary() is given only bytes and knows of no file, so it has to leave the file name
        // empty.
        EXPECT_TRUE(s.strFileName.isEmpty());
        EXPECT_EQ(engine.GetAttachmentNameList(bytes), c.names) << c.message;
        QStringList stored;
        // Building the draft shows what would really be stored, which ties the two preview calls
        // above to the conversion itself.
        const auto draft = engine.BuildMemo(bytes);
        for (const auto &attachment : draft->attachments)
            stored << attachment.name;
        EXPECT_EQ(stored, c.names) << c.message;
    }
    // An empty message must give a summary with empty fields, without a made-up sender, subject or
    // date.
    const MessageSummary empty = engine.ReadSummary(QByteArray());
    EXPECT_TRUE(empty.strTo.isEmpty() && empty.strFrom.isEmpty() && empty.strSubject.isEmpty() &&
                empty.strDate.isEmpty());
    // Index 5 is the entry with notes.txt, so a case added before it shifts this number. The names
    // are joined with bare commas, and the comma inside "a,b.pdf" looks like a separator;
    // GetAttachmentNameList() is the form that keeps the names apart.
    EXPECT_EQ(engine.GetAttachmentNames(crlf(cases[5].message)),
              QStringLiteral("notes.txt,a,b.pdf,pic.png"));
}

// Replaces the engine's clock so that the fallback time is known in advance.
TEST(MailDate, UnparseableDateFallsBackToTheConversionTime)
{
    CEmlConverter engine;
    const QDateTime now(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    // The lambda refers to the local variable, which therefore has to live as long as the engine
    // may ask for the time.
    engine.setClock([&] { return now; });
    EXPECT_EQ(engine.ParseMailDate(QStringLiteral("not a date")), now);
    // The stand-in has whole seconds, as every parsed date has.
    const QDateTime withMillis(QDate(2026, 12, 16), QTime(8, 0, 5, 678), Qt::UTC);
    engine.setClock([&] { return withMillis; });
    // The fraction is cut off and not rounded: 8:00:05.678 gives 8:00:05, where rounding would
    // give 8:00:06.
    EXPECT_EQ(engine.ParseMailDate(QStringLiteral("not a date")),
              QDateTime(QDate(2026, 12, 16), QTime(8, 0, 5), Qt::UTC));
    // A negative zone gives the header's instant, not the conversion time.
    EXPECT_EQ(engine.ParseMailDate(QStringLiteral("Tue, 15 Mar 2011 10:20:30 -0500")).toUTC(),
              QDateTime(QDate(2011, 3, 15), QTime(15, 20, 30), Qt::UTC));
}

// The first name holds each of the nine reserved characters once, and each turns into one blank
// while the dot stays. The second shows that accented letters, blanks and parentheses pass through
// unchanged.
TEST(SafeFileName, ReplacesExactlyTheReservedCharacters)
{
    EXPECT_EQ(CEmlConverter::MakeSafeFileName(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j.k")),
              QStringLiteral("a b c d e f g h i j.k"));
    EXPECT_EQ(CEmlConverter::MakeSafeFileName(QString::fromUtf8("r\xc3\xa9sum\xc3\xa9 (1).pdf")),
              QString::fromUtf8("r\xc3\xa9sum\xc3\xa9 (1).pdf"));
}

} // namespace
