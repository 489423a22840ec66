// Messages that lost text or read wrong in ways a reader would not notice: odd header
// ends, mixed bodies, raw 8-bit headers, base64 tails, HTML charsets, names and dates.
// Each fixture is converted and stored; the row asserts what the memo holds.

#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "notes/NsfInspector.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using testsupport::dataPath;
using testsupport::readFile;

namespace {

/// What a row looks at in the stored memo.
enum class Look {
    BodyContains,    ///< the joined Body holds `expected` (every "|"-separated piece, in order)
    BodyLacks,       ///< the joined Body does not hold `expected`
    BodyType,        ///< the first Body item's type
    Item,            ///< the text item `item` is exactly `expected`
    Attachments,     ///< the attachment names, joined with "|"
    AttachmentBytes, ///< the bytes of attachment `item`
};

// One row: a fixture and what its stored memo must show. A fixture can appear in several rows,
// each of which converts and stores it afresh, for another body mode or another look.
struct MendCase {
    const char *name;
    const char *fixture;
    // Copied to the engine's m_bHtmlBody; the rows use 0 for a text body and 1 for an HTML one.
    int htmlMode;
    Look look;
    const char *item;
    // The bar separates pieces for BodyContains and joins the names for Attachments; the other
    // looks take it literally.
    QByteArray expected; // UTF-8
};

void PrintTo(const MendCase &c, std::ostream *os)
{
    *os << c.name;
}

// GoogleTest builds a new fixture object for each row, so each has its own temporary directory and
// out.nsf never exists beforehand.
class StoredMemo : public ::testing::TestWithParam<MendCase> {
protected:
    // Takes a message the whole way: a new database, a draft from BuildMemo, a memo from
    // StoreMemo, then the first document as NsfInspect reads it from the file. Failures are
    // recorded with EXPECT because ASSERT can't be used in a function that returns a value; after
    // one, the caller may get an empty object, in which nothing is found.
    QJsonObject store(const QByteArray &bytes, int htmlMode, QByteArray *attachmentBytes = nullptr,
                      const QString &attachmentName = {})
    {
        EXPECT_TRUE(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("out.nsf"));
        CEmlConverter engine;
        engine.m_bHtmlBody = htmlMode;
        EXPECT_EQ(engine.m_session.Initialize(), LNNOERROR);
        LNCreateDatabaseOptions options;
        // Copies the design without the sample's documents, so the stored memo is the only
        // document and can be taken as the first one below.
        options.SetCopyDesignOnly(true);
        EXPECT_EQ(engine.m_session.CreateDatabaseCopyOrReplica(
                      LNStringTranslate(QStringLiteral(EML2NSF_BINARY_DIR "/bin/sample.nsf")),
                      LNString(), LNStringTranslate(path), LNString(), options, &engine.m_database),
                  LNNOERROR);
        LNViewFolder folder;
        EXPECT_EQ(engine.m_database.CreateFolder(LNString("Inbox"), &folder), LNNOERROR);
        const auto draft = engine.BuildMemo(bytes);
        if (attachmentBytes) {
            // Taken from the draft, since the checks get only names and sizes from the inspection.
            // With no match the caller's array stays as it was; with two attachments of one name
            // the later one wins.
            for (const auto &a : draft->attachments)
                if (a.name == attachmentName)
                    *attachmentBytes = a.content;
        }
        const auto result = engine.StoreMemo(*draft, folder);
        EXPECT_TRUE(result.saved) << result.error.toStdString();
        // Closed before the inspection opens the same file by its path, so the checks see what was
        // written to disk.
        EXPECT_EQ(engine.m_database.Close(), LNNOERROR);
        QJsonObject inspection;
        EXPECT_EQ(NsfInspect(path, &inspection), LNNOERROR);
        const QJsonArray docs = inspection.value(QLatin1String("documents")).toArray();
        return docs.isEmpty() ? QJsonObject() : docs.first().toObject();
    }

    // Returns all items of that name in the order listed, since a memo can hold several items with
    // one name. The comparison is case-sensitive.
    static QList<QJsonObject> items(const QJsonObject &doc, const QString &name)
    {
        QList<QJsonObject> found;
        for (const auto &item : doc.value(QLatin1String("items")).toArray())
            if (item.toObject().value(QLatin1String("name")).toString() == name)
                found << item.toObject();
        return found;
    }

    // Joins the Body items with nothing between them, so text that was divided over two items can
    // still be found as one piece. A value that is not a JSON string adds nothing.
    static QString body(const QJsonObject &doc)
    {
        QString text;
        for (const QJsonObject &item : items(doc, QStringLiteral("Body")))
            text += item.value(QLatin1String("value")).toString();
        return text;
    }

    QTemporaryDir m_dir;
};

TEST_P(StoredMemo, HoldsWhatTheMessageSays)
{
    const MendCase &c = GetParam();
    const QByteArray bytes =
        readFile(dataPath(QStringLiteral("convert/mends/") + QLatin1String(c.fixture)));
    // Stops here on an empty fixture: without any text a BodyLacks row would pass for nothing.
    ASSERT_FALSE(bytes.isEmpty()) << c.fixture;
    const QString expected = QString::fromUtf8(c.expected);
    QByteArray attachment;
    const QJsonObject doc = store(bytes, c.htmlMode, &attachment, QString::fromUtf8(c.item));
    const QString text = body(doc);
    switch (c.look) {
    case Look::BodyContains: {
        // Where the next search starts. In the text "x Q1 total 4200", the piece "Q1 total" is
        // found at 2 and is 8 long, so "4200" is looked for from 10 and found at 11. Pieces that
        // overlap or come in the wrong order therefore fail.
        qsizetype from = 0;
        for (const QString &piece : expected.split(QLatin1Char('|'))) {
            const qsizetype at = text.indexOf(piece, from);
            EXPECT_GE(at, 0) << "[" << piece.toStdString()
                             << "] not in order in: " << text.toStdString();
            // A missing piece leaves the position alone, so the pieces after it are still checked
            // and reported on their own.
            from = at < 0 ? from : at + piece.size();
        }
        break;
    }
    case Look::BodyLacks:
        // An empty body passes too, so each of these rows is paired with a BodyContains row for
        // the same fixture and mode.
        EXPECT_FALSE(text.contains(expected)) << text.toStdString();
        break;
    case Look::BodyType: {
        const auto bodies = items(doc, QStringLiteral("Body"));
        ASSERT_FALSE(bodies.isEmpty());
        EXPECT_EQ(bodies.first().value(QLatin1String("type")).toString(), expected);
        break;
    }
    case Look::Item: {
        const auto found = items(doc, QString::fromUtf8(c.item));
        ASSERT_FALSE(found.isEmpty()) << c.item;
        // Only the first item of the name is compared, as text. That goes for dates too: the
        // offset is part of the string, so 13:50:30+05:30, which is 08:20:30 UTC, does not match
        // the same instant written in another zone.
        EXPECT_EQ(found.first().value(QLatin1String("value")).toString(), expected);
        break;
    }
    case Look::Attachments: {
        QStringList names;
        for (const auto &a : doc.value(QLatin1String("attachments")).toArray())
            names << a.toObject().value(QLatin1String("name")).toString();
        EXPECT_EQ(names.join(QLatin1Char('|')), expected);
        break;
    }
    case Look::AttachmentBytes: {
        // These are the draft's bytes; the loop below checks that the stored memo has an
        // attachment of that name and size. For page.html that is 7 bytes: two base64 groups of
        // three bytes, then one holding a single byte and two padding signs, where decoding has to
        // end.
        EXPECT_EQ(attachment, c.expected);
        // Without this flag a missing attachment would pass unnoticed, because the size check runs
        // only on a match.
        bool stored = false;
        for (const auto &a : doc.value(QLatin1String("attachments")).toArray()) {
            if (a.toObject().value(QLatin1String("name")).toString() == QString::fromUtf8(c.item)) {
                stored = true;
                EXPECT_EQ(a.toObject().value(QLatin1String("size")).toInt(), c.expected.size());
            }
        }
        EXPECT_TRUE(stored) << c.item;
        break;
    }
    }
}

// clang-format off
const MendCase kMendCases[] = {
    // Plain and HTML parts side by side: both are the body, in order.
    {"mixed_plain_then_html_text_mode", "mixed-plain-then-html.eml", 0, Look::BodyContains, "",
     "Hi Bob, the report is below.|Q1 total|4200"},
    {"mixed_plain_then_html_html_mode", "mixed-plain-then-html.eml", 1, Look::BodyContains, "",
     "<pre>Hi Bob, the report is below.</pre>|<table>"},
    {"mixed_html_then_footer_text_mode", "mixed-html-then-plain-footer.eml", 0, Look::BodyContains, "",
     "Main story in HTML|To unsubscribe"},
    {"mixed_html_then_footer_html_mode", "mixed-html-then-plain-footer.eml", 1, Look::BodyContains, "",
     "<p>Main story in HTML</p>|<pre>--|To unsubscribe"},
    // Where the header block ends.
    {"blank_separator_keeps_the_body", "header-blank-separator.eml", 0, Look::BodyContains, "",
     "Body after a line of blanks."},
    {"blank_separator_keeps_the_subject", "header-blank-separator.eml", 0, Look::Item, "Subject",
     "Blank separator"},
    {"no_separator_body_starts_at_first_non_field", "header-no-separator.eml", 0, Look::BodyContains, "",
     "This line starts the body.|Second line."},
    {"no_separator_subject", "header-no-separator.eml", 0, Look::Item, "Subject", "No separator"},
    {"no_headers_line_with_colon_is_body", "no-headers-colon-first.eml", 0, Look::BodyContains, "",
     "Note: the meeting moved to 3 pm.|Please tell the others."},
    {"indented_note_then_text_is_body", "indented-note-then-text.eml", 0, Look::BodyContains, "",
     " Note: call me back|The meeting moved to 3 pm.|Bye"},
    {"leading_continuation_keeps_the_fields", "leading-continuation.eml", 0, Look::Item, "Subject",
     "Leading blank"},
    {"leading_continuation_body", "leading-continuation.eml", 0, Look::BodyContains, "", "Body text."},
    {"bare_cr_from", "bare-cr.eml", 0, Look::Item, "From", "a@example.com"},
    {"bare_cr_body", "bare-cr.eml", 0, Look::BodyContains, "", "Body with CR line ends.|Second line."},
    {"header_into_boundary_is_multipart", "header-into-boundary.eml", 0, Look::BodyContains, "",
     "Plain alternative"},
    {"header_into_boundary_no_raw_boundary", "header-into-boundary.eml", 0, Look::BodyLacks, "", "--b1"},
    // Raw 8-bit headers in the charset the message's text declares.
    {"raw_gb2312_subject", "raw-8bit-gb2312-subject.eml", 0, Look::Item, "Subject",
     "\xe9\x82\xae\xe4\xbb\xb6\xe4\xbc\xa0\xe8\xbe\x93\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x81"},
    {"raw_koi8r_subject", "raw-8bit-koi8r-subject.eml", 0, Look::Item, "Subject",
     "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
    // Base64 ends at its padding; text that is not base64 stays text.
    {"base64_footer_not_appended", "base64-past-padding.eml", 0, Look::AttachmentBytes, "page.html",
     "<b>x</b"},
    {"base64_label_on_plain_text", "base64-label-on-plain-text.eml", 0, Look::BodyContains, "",
     "Hello Bob,|this text was never base64"},
    // A blank plain alternative gives way to the HTML one.
    {"blank_plain_alternative_uses_html", "blank-plain-alternative.eml", 0, Look::BodyContains, "",
     "The real text is in HTML"},
    // HTML charsets: the meta tag's, and a declaration that says what is stored.
    {"html_meta_charset_text_mode", "html-meta-charset.eml", 0, Look::BodyContains, "",
     "\xd0\x97\xd0\xb4\xd1\x80\xd0\xb0\xd0\xb2\xd1\x81\xd1\x82\xd0\xb2\xd1\x83\xd0\xb9\xd1\x82\xd0\xb5"},
    {"html_meta_charset_html_mode", "html-meta-charset.eml", 1, Look::BodyContains, "",
     "charset=utf-8|\xd0\x97\xd0\xb4\xd1\x80\xd0\xb0\xd0\xb2\xd1\x81\xd1\x82\xd0\xb2\xd1\x83\xd0\xb9\xd1\x82\xd0\xb5"},
    {"html_meta_charset_old_declaration_gone", "html-meta-charset.eml", 1, Look::BodyLacks, "",
     "windows-1251"},
    // The only text, named and inline: attachment and body. A preamble with something to say.
    {"named_inline_text_is_the_body", "named-inline-text-only.eml", 0, Look::BodyContains, "",
     "The note is the whole message."},
    {"named_inline_text_stays_attached", "named-inline-text-only.eml", 0, Look::Attachments, "", "note.txt"},
    {"preamble_is_the_body", "preamble-only.eml", 0, Look::BodyContains, "", "Please find the invoice attached."},
    {"preamble_usual_line_left_out", "preamble-only.eml", 0, Look::BodyLacks, "", "multi-part message"},
    // Attachment names: the sender's file name, no control characters.
    {"filename_wins_and_controls_replaced", "attachment-names.eml", 0, Look::Attachments, "",
     "clock.bmp|bell_and_newline.txt"},
    // A decoded display name with a comma stays one address.
    {"display_name_with_comma_is_quoted", "display-name-comma.eml", 0, Look::Item, "From",
     "\"Foo, Bar\" <foo.bar@example.com>"},
    {"address_list_names_quoted", "display-name-comma.eml", 0, Look::Item, "SendTo",
     "\"M\xc3\xbcller, Anna\" <anna@example.com>, plain@example.com"},
    // Dates (stored in the tests' local zone, +05:30).
    {"date_comment_inside_the_time", "date-comment-in-time.eml", 0, Look::Item, "PostedDate",
     "2011-03-15T15:50:30+05:30"},
    {"date_zone_abbreviation", "date-zone-cest.eml", 0, Look::Item, "PostedDate",
     "2011-03-15T13:50:30+05:30"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures, StoredMemo, ::testing::ValuesIn(kMendCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a memo could not keep as the message held it is said, for the log and the count.
TEST(MemoWarnings, NameWhatCouldNotBeKept)
{
    // Drafts are enough here: BuildMemo collects the warnings, so no session or database is
    // opened.
    CEmlConverter engine;
    const auto mislabelled = engine.BuildMemo(
        readFile(dataPath(QStringLiteral("convert/mends/base64-label-on-plain-text.eml"))));
    // Asserted, not just expected, since first() needs an entry; the exact count also rules out
    // one loss being told twice.
    ASSERT_EQ(mislabelled->warnings.size(), 1);
    EXPECT_TRUE(mislabelled->warnings.first().contains(QLatin1String("not base64")));

    QByteArray deep = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    // Each turn opens a part of the level above and declares it multipart with its own boundary:
    // turn 1 writes the delimiter of b0 and declares b1, turn 59 writes that of b58 and declares
    // b59. With b0 from the header this makes 60 nested multiparts, ten more than the limit named
    // in the warning.
    for (int level = 1; level < 60; ++level)
        deep += "--b" + QByteArray::number(level - 1) +
                "\r\nContent-Type: multipart/mixed; boundary=b" + QByteArray::number(level) +
                "\r\n\r\n";
    // Only the innermost boundary gets its closing delimiter; the levels outside it end with the
    // input.
    deep += "--b59\r\nContent-Type: text/plain\r\n\r\ninnermost\r\n--b59--\r\n";
    const auto cut = engine.BuildMemo(deep);
    ASSERT_EQ(cut->warnings.size(), 1);
    EXPECT_TRUE(cut->warnings.first().contains(QLatin1String("nesting limit of 50 levels")));
    EXPECT_TRUE(
        cut->warnings.first().contains(QLatin1String("bytes of the message were left out")));

    const auto clean = engine.BuildMemo(
        readFile(dataPath(QStringLiteral("convert/mends/mixed-plain-then-html.eml"))));
    EXPECT_TRUE(clean->warnings.isEmpty());
}

} // namespace
