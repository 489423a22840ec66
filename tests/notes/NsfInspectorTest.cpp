// What NsfInspect and NsfInspectText say about a database.

#include "NotesTestHelpers.h"

#include "notes/NsfInspector.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace notestest;

namespace {

// Builds a small database through the notes API, reads it back through the inspector and compares
// the result with a stored JSON file, then checks the text form on a hand-made object. The
// database builder calls the HTML helper once per piece, so one memo holds three items of the same
// name. The fixture gives each test its own folder and template, and the files go away with that
// folder. A failed ASSERT in a helper leaves just that helper, which is why the helpers return
// void.
void addHtml(LNDocument &memo, const QByteArray &html)
{
    LNItem item;
    ASSERT_EQ(memo.CreateItem("Body", LNITEMTYPE_HTML, html.constData(), std::size_t(html.size()),
                              8, 0x10000, &item),
              LNNOERROR);
    EXPECT_FALSE(item.IsNull());
}

/// The database described by tests/data/notes/small-inspect.json.
void buildSmallDatabase(const QString &templatePath, const QString &path)
{
    LNDatabase database = createDatabase(templatePath, path);
    ASSERT_EQ(database.SetTitle("MyDatabase"), LNNOERROR);
    LNViewFolder archive, inbox, systemInbox;
    // The parent "Archive" is not created here by name; the lookup on the next line expects to
    // find it once the nested folder exists.
    ASSERT_EQ(database.CreateFolder("Archive\\Inbox", &inbox), LNNOERROR);
    ASSERT_EQ(database.GetViewFolder("Archive", &archive), LNNOERROR);
    ASSERT_EQ(database.GetViewFolder("($Inbox)", &systemInbox), LNNOERROR);

    LNDocument first;
    ASSERT_EQ(database.CreateDocument(&first), LNNOERROR);
    LNText form;
    form << LNString("Memo");
    ASSERT_EQ(first.CreateItem("Form", form, 4, 0x20000), LNNOERROR);
    ASSERT_EQ(addText(first, "From", QStringLiteral("Ann <ann@example.com>")), LNNOERROR);
    LNText subject;
    // Two values in one item, so the inspector has a list to describe and not just a single
    // string.
    subject << LNString("Hello") << LNString("again");
    ASSERT_EQ(first.CreateItem("Subject", subject, 4, 0x20000), LNNOERROR);
    // Kolkata is five and a half hours ahead of UTC, so 15:50:30 there is 10:20:30 UTC. In another
    // zone the expected JSON would not match.
    LNDatetime posted; // no offset given: the machine's (tests run in Asia/Kolkata)
    posted.SetDate(3, 15, 2011);
    posted.SetTime(15, 50, 30, 0);
    LNDatetimes postedDate;
    postedDate.SetValue(posted);
    ASSERT_EQ(first.CreateItem("PostedDate", postedDate, 4, 0x20000), LNNOERROR);
    ASSERT_EQ(addText(first, "Type", QStringLiteral("Memo")), LNNOERROR);
    ASSERT_EQ(addText(first, "Body", QStringLiteral("Line one\nLine two")), LNNOERROR);
    ASSERT_EQ(first.CreateAttachment(QByteArray("hello"), LNString("hello.txt")), LNNOERROR);
    ASSERT_EQ(first.Save(), LNNOERROR);

    LNDocument second;
    ASSERT_EQ(database.CreateDocument(&second), LNNOERROR);
    LNDatetime sent;
    sent.SetDate(3, 15, 2011);
    sent.SetTime(10, 20, 30, 25);
    // The offset is in seconds: -18000 is five hours behind UTC, so 10:20:30 here is 15:20:30 UTC
    // whatever the machine's zone.
    sent.SetUtcOffset(-5 * 3600);
    postedDate.SetValue(sent);
    ASSERT_EQ(second.CreateItem("PostedDate", postedDate, 4, 0x20000), LNNOERROR);
    // The markup is cut in mid-paragraph: no piece is whole HTML alone, and their order matters.
    addHtml(second, "<p>first ");
    addHtml(second, "second ");
    addHtml(second, "third</p>");
    // Raw bytes under a bare type number, for an item that is neither text, date nor HTML.
    ASSERT_EQ(second.CreateItem("Secret", 7, "\x01\x02", 2, 0, 0), LNNOERROR);
    // An attachment without content must still be listed, with size zero.
    ASSERT_EQ(second.CreateAttachment(QByteArray(), LNString("data.bin")), LNNOERROR);
    ASSERT_EQ(second.Save(), LNNOERROR);

    ASSERT_EQ(archive.FolderAddDocument(first), LNNOERROR);
    // The second memo goes in before the first, so filing order here differs from the order of
    // creation.
    ASSERT_EQ(inbox.FolderAddDocument(second), LNNOERROR);
    ASSERT_EQ(inbox.FolderAddDocument(first), LNNOERROR);
    ASSERT_EQ(systemInbox.FolderAddDocument(second), LNNOERROR);
    EXPECT_EQ(database.Close(), LNNOERROR);
}

class NsfInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeSmallTemplate(m_templatePath);
    }

    // Must stay above the two paths: members are initialised in order of declaration, and both
    // paths are made from this folder.
    QTemporaryDir m_dir;
    const QString m_templatePath = m_dir.filePath(QStringLiteral("template.nsf"));
    const QString m_path = m_dir.filePath(QStringLiteral("output.nsf"));
};

TEST_F(NsfInspectorTest, DescribesASmallDatabase)
{
    buildSmallDatabase(m_templatePath, m_path);
    const QJsonDocument expected = QJsonDocument::fromJson(
        testsupport::readFile(testsupport::dataPath(QStringLiteral("notes/small-inspect.json"))));
    // A missing or malformed file parses to a null document, which would otherwise be compared as
    // an empty object.
    ASSERT_TRUE(expected.isObject());
    // Taken after the builder has closed the database, so that any later difference comes from the
    // inspection.
    const FileSnapshot before = snapshot(m_path);

    const QJsonObject actual = inspect(m_path);

    // Key order does not matter in this comparison, but the order inside arrays does. On failure
    // the whole actual JSON is printed.
    EXPECT_EQ(actual, expected.object()) << QJsonDocument(actual).toJson().toStdString();
    EXPECT_EQ(snapshot(m_path), before) << "inspecting wrote to the file or beside it";
}

TEST_F(NsfInspectorTest, ReadsWhileAWriterHasTheFileOpen)
{
    // Stays open across the first inspection, which must neither be refused nor disturb the
    // writer.
    LNDatabase writer = createDatabase(m_templatePath, m_path);
    LNDocument memo;
    ASSERT_EQ(writer.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(addText(memo, "Subject", QStringLiteral("committed")), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);

    const QJsonArray documents = inspect(m_path)[QLatin1String("documents")].toArray();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0][QLatin1String("id")].toInteger(), memo.GetNoteID());

    // The writer goes on after the reader is done.
    LNDocument next;
    ASSERT_EQ(writer.CreateDocument(&next), LNNOERROR);
    EXPECT_EQ(next.Save(), LNNOERROR);
    EXPECT_EQ(writer.Close(), LNNOERROR);
    EXPECT_EQ(inspect(m_path)[QLatin1String("documents")].toArray().size(), 2);
}

TEST(NsfInspectTextTest, ShowsEverythingReadablyAndSafely)
{
    const QString longValue = QString(500, QLatin1Char('x'));
    // The title holds a raw escape byte that starts a clear-screen sequence; printed as it is, it
    // would act on the terminal.
    const QJsonObject inspection{
        {"title", "My\x1b[2JDatabase"},
        {"design", QJsonArray{QJsonObject{{"kind", "form"}, {"name", "Memo"}}}},
        {"folders",
         QJsonArray{QJsonObject{{"name", "Archive\\Inbox"}, {"documents", QJsonArray{1, 2}}},
                    QJsonObject{{"name", "Empty"}, {"documents", QJsonArray{}}}}},
        {"documents",
         QJsonArray{QJsonObject{
             {"id", 1},
             {"items",
              QJsonArray{QJsonObject{{"name", "Subject"},
                                     {"type", "text"},
                                     {"value", QJsonArray{"a", "b"}}},
                         QJsonObject{{"name", "Body"}, {"type", "text"}, {"value", "one\ntwo"}},
                         QJsonObject{{"name", "Body"}, {"type", "html"}, {"value", longValue}}}},
             {"attachments",
              QJsonArray{QJsonObject{{"name", "a.txt"}, {"size", 5}, {"sha256", "2cf2"}}}}}}},
    };

    const QString text = NsfInspectText(inspection);

    // Names are padded to 13 characters and types to 10, spaces included. The escape byte becomes
    // the four characters \x1b and a line break becomes \n, so a value stays on one line.
    for (const char *line :
         {"Title: My\\x1b[2JDatabase\n", "  form      Memo\n",
          "  Archive\\Inbox: 2 documents: 1, 2\n", "  Empty: no documents\n", "Document 1\n",
          "  Subject      text      [\"a\", \"b\"]\n", "  Body         text      one\\ntwo\n",
          "  attachment a.txt  5 bytes  sha256 2cf2\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\nin:\n" << text.toStdString();
    EXPECT_TRUE(
        text.contains(QString(160, QLatin1Char('x')) + QStringLiteral("... (500 characters)")));
    // Together with the check above this pins the cut: 160 characters are shown, not one more, and
    // the count names the full 500.
    EXPECT_FALSE(text.contains(QString(161, QLatin1Char('x'))));
    EXPECT_FALSE(text.contains(QChar(0x1b)));
}

} // namespace
