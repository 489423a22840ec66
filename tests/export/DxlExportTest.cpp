// eml2nsf export-dxl: every exported file read back with libxml2 and compared with the
// database, over a table of memo shapes; the DXL character escapes; the refusals that
// write nothing; a disk that fills mid-export; the split of large folders.

#include "DxlReadBack.h"

#include "core/RunNotifier.h"
#include "export/DxlExport.h"
#include "export/DxlFileNames.h"
#include "export/DxlImportKit.h"
#include "export/DxlText.h"
#include "mime/MimeMessage.h"
#include "notes/NsfInspector.h"
#include "notes/NsfWriterLock_p.h"
#include "support/ProgramRun.h"
#include "support/SqlProbe.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>

namespace {

using testsupport::runProgram;
using testsupport::writeFile;

QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

QString sha(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.append(char(i * 7 % 256));
    return bytes;
}

QString recipients(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("\"Person %1, Team\" <p%1@example.com>").arg(i));
    return list.join(QLatin1String(",\r\n "));
}

/// The memo shapes the export must carry whole, as message files of a small tree.
void writeTree(const QString &root)
{
    writeFile(root + "/Inbox/plain.eml",
              crlf("From: \"Doe, Jane\" <jane@example.com>\n"
                   "To: Ann <ann@example.com>, \"Smith, Bob\" <bob@example.com>\n"
                   "Cc: carol@example.com\n"
                   "Subject: Terms & <conditions> 'quoted' \"twice\"\n"
                   "Date: Mon, 15 Jan 2024 09:30:00 -0500\n"
                   "Message-ID: <plain@example.com>\n\n"
                   "First line\nsecond line\n\n\nafter two blank lines\n"));
    const QByteArray binary = everyByte().toBase64();
    writeFile(root + "/Inbox/attachments.eml",
              crlf("From: a@example.com\nTo: b@example.com\nSubject: files\n"
                   "Date: Tue, 16 Jan 2024 10:00:00 +0530\n"
                   "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                   "--b\nContent-Type: text/plain\n\nsee files\n"
                   "--b\nContent-Type: application/octet-stream\n"
                   "Content-Disposition: attachment; filename=\"Q&A 'draft'.bin\"\n"
                   "Content-Transfer-Encoding: base64\n\n") +
                  binary +
                  crlf("\n--b\nContent-Type: application/pdf\n"
                       "Content-Disposition: attachment; filename=report.pdf\n\n%PDF-1\n"
                       "--b\nContent-Type: application/pdf\n"
                       "Content-Disposition: attachment; filename=REPORT.pdf\n\n%PDF-2\n"
                       "--b--\n"));
    writeFile(root + "/Inbox/Sub/html.eml",
              crlf("From: h@example.com\nTo: i@example.com\nSubject: html only\n"
                   "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
                   "<html><body><p>Hello <b>there</b> &amp; welcome</p><p>]]&gt; end</p>"
                   "</body></html>\n"));
    writeFile(root + "/Inbox/Sub/control.eml",
              crlf("From: c@example.com\nTo: d@example.com\n"
                   "Subject: =?utf-8?Q?bell=07and=1Bescape?=\n\n") +
                  QByteArray("vertical\x0btab and form\x0c"
                             "feed\r\n"));
    writeFile(root + "/Inbox/Sub/empty.eml", QByteArray());
    writeFile(root + "/Crowd/many.eml", crlf("From: boss@example.com\nSubject: all hands\nTo: ") +
                                            recipients(200).toUtf8() + crlf("\n\nbody\n"));
    writeFile(root + "/Crowd/long-subject.eml",
              crlf("From: l@example.com\nTo: m@example.com\nSubject: ") +
                  QByteArray(70 * 1024, 'S') + crlf("\n\nshort body\n"));
}

struct Export {
    QTemporaryDir temp;
    QString database, out;
    testsupport::ProgramOutput run;
    QJsonObject inspection;
};

/// A database converted from the tree, and its export by the program.
std::unique_ptr<Export> makeExport(bool html, const QString &body)
{
    auto result = std::make_unique<Export>();
    const QString root = result->temp.filePath("tree");
    writeTree(root);
    result->database = result->temp.filePath("mail.nsf");
    QStringList convert{"convert", root, "--into", result->database};
    if (html)
        convert << "--html";
    const testsupport::ProgramOutput converted = runProgram(convert);
    EXPECT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_EQ(NsfInspect(result->database, &result->inspection), LNNOERROR);
    result->out = result->temp.filePath("dxl");
    result->run = runProgram({"export-dxl", result->database, result->out, "--body", body});
    return result;
}

QJsonObject manifestOf(const QString &out)
{
    return QJsonDocument::fromJson(testsupport::readFile(out + "/manifest.json")).object();
}

/// The database's documents by id.
QHash<qint64, QJsonObject> documentsById(const QJsonObject &inspection)
{
    QHash<qint64, QJsonObject> byId;
    for (const QJsonValue &document : inspection["documents"].toArray())
        byId.insert(document["id"].toInteger(), document.toObject());
    return byId;
}

QString itemText(const QJsonObject &document, const QString &name)
{
    for (const QJsonValue &item : document["items"].toArray()) {
        if (item["name"].toString() == name)
            return item["value"].isArray() ? item["value"].toVariant().toStringList().join("\n")
                                           : item["value"].toString();
    }
    return {};
}

QString normalised(QString text)
{
    text.replace("\r\n", "\n");
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

struct Shape {
    bool html;
    const char *body;
};

class DxlRoundTrip : public ::testing::TestWithParam<Shape> {};

TEST_P(DxlRoundTrip, EveryFileReadsBackAsTheDatabaseHoldsIt)
{
    const Shape shape = GetParam();
    const auto exported = makeExport(shape.html, QString::fromLatin1(shape.body));
    ASSERT_EQ(exported->run.exitCode, 0) << exported->run.err.toStdString();
    const bool mime = QByteArray(shape.body) == "mime";
    const QJsonObject manifest = manifestOf(exported->out);
    const QHash<qint64, QJsonObject> documents = documentsById(exported->inspection);

    // The database's folders with their attachments' digests, to be found again.
    QMap<QString, qsizetype> expectedCounts, exportedCounts;
    QMap<QString, QStringList> expectedFiles, exportedFiles;
    for (const QJsonValue &folder : exported->inspection["folders"].toArray()) {
        const QJsonArray ids = folder["documents"].toArray();
        if (ids.isEmpty())
            continue;
        expectedCounts[folder["name"].toString()] = ids.size();
        for (const QJsonValue &id : ids) {
            const QJsonObject document = documents.value(id.toInteger());
            for (const QJsonValue &attachment : document["attachments"].toArray())
                expectedFiles[folder["name"].toString()].append(attachment["sha256"].toString());
            const QString html = itemText(document, "Body");
            if (shape.html && !mime && html.contains("<html"))
                expectedFiles[folder["name"].toString()].append(sha(html.toUtf8()));
        }
    }

    QSet<QString> unids;
    qsizetype memos = 0;
    const QJsonArray files = manifest["files"].toArray();
    ASSERT_FALSE(files.isEmpty());
    for (const QJsonValue &entry : files) {
        const QString path = exported->out + "/" + entry["name"].toString();
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = testsupport::readFile(path);
        EXPECT_EQ(entry["bytes"].toInteger(), bytes.size());
        EXPECT_EQ(entry["sha256"].toString(), sha(bytes));
        const DxlFile file = readDxlFile(path);
        ASSERT_TRUE(file.wellFormed);
        EXPECT_FALSE(file.hasDoctype);
        EXPECT_TRUE(file.valid) << file.problems.toStdString();
        EXPECT_EQ(file.rootName, "database");
        EXPECT_EQ(file.rootNamespace, "http://www.lotus.com/dxl");
        EXPECT_EQ(file.version, "10.0");
        EXPECT_EQ(entry["memos"].toInteger(), file.documents.size());
        const QString folder = entry["folder"].toString();
        exportedCounts[folder] += file.documents.size();
        memos += file.documents.size();
        for (const DxlDocument &document : file.documents) {
            EXPECT_FALSE(unids.contains(document.unid)) << document.unid.toStdString();
            unids.insert(document.unid);
            ASSERT_FALSE(document.children.isEmpty());
            EXPECT_EQ(document.children.front(), "noteinfo");
            EXPECT_EQ(document.children.mid(1).count("mime"), mime ? 1 : 0);
            if (mime) {
                EXPECT_EQ(document.children.value(1), "mime");
            }
            QStringList fileNames;
            for (const DxlItem *item : document.files()) {
                fileNames.append(item->fileName);
                EXPECT_EQ(item->fileSize, item->fileData.size());
                exportedFiles[folder].append(sha(item->fileData));
            }
            EXPECT_EQ(QSet<QString>(fileNames.begin(), fileNames.end()).size(), fileNames.size());
            if (const DxlItem *body = document.item("Body")) {
                for (const QString &reference : body->attachmentRefs)
                    EXPECT_TRUE(fileNames.contains(reference)) << reference.toStdString();
                EXPECT_EQ(body->attachmentRefs.size(), fileNames.size());
            }
            if (!mime)
                continue;
            // "]]>" in the text survives the CDATA section it would have ended.
            if (const DxlItem *subject = document.item("Subject");
                subject && subject->values.value(0) == "html only") {
                EXPECT_TRUE(document.mime.contains("]]> end")) << document.mime.toStdString();
            }
            // The MIME stream is 7-bit and holds every attachment byte for byte.
            for (const char c : document.mime)
                ASSERT_LT(static_cast<unsigned char>(c), 0x80);
            const mime::MimeMessage message(document.mime);
            for (std::size_t i = 0; i < message.leaves().size(); ++i) {
                if (!message.leaves()[i].hasFileName())
                    continue;
                exportedFiles[folder].append(sha(message.content(i)));
            }
        }
    }
    EXPECT_EQ(exportedCounts, expectedCounts);
    EXPECT_EQ(memos, documents.size());
    EXPECT_EQ(manifest["memos"].toInteger(), documents.size());
    for (auto it = expectedFiles.begin(); it != expectedFiles.end(); ++it)
        std::sort(it->begin(), it->end());
    for (auto it = exportedFiles.begin(); it != exportedFiles.end(); ++it)
        std::sort(it->begin(), it->end());
    EXPECT_EQ(exportedFiles, expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DxlRoundTrip,
                         ::testing::Values(Shape{false, "richtext"}, Shape{true, "richtext"},
                                           Shape{false, "mime"}, Shape{true, "mime"}),
                         [](const auto &info) {
                             return std::string(info.param.html ? "Html" : "Text") +
                                    (QByteArray(info.param.body) == "mime" ? "Mime" : "RichText");
                         });

/// Every document of an export, by the value of one of its items.
QMap<QString, DxlDocument> documentsBySubject(const QString &out)
{
    QMap<QString, DxlDocument> bySubject;
    for (const QJsonValue &entry : manifestOf(out)["files"].toArray()) {
        for (const DxlDocument &document :
             readDxlFile(out + "/" + entry["name"].toString()).documents) {
            const DxlItem *subject = document.item("Subject");
            bySubject.insert(subject ? subject->values.value(0).left(40) : QString(), document);
        }
    }
    return bySubject;
}

TEST(DxlExportTest, MemoItemsKeepTheirTextAndFitNotesLimits)
{
    const auto exported = makeExport(false, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0) << exported->run.err.toStdString();
    const QMap<QString, DxlDocument> memos = documentsBySubject(exported->out);

    const DxlDocument plain = memos.value("Terms & <conditions> 'quoted' \"twice\"");
    QStringList order;
    for (const DxlItem &item : plain.items)
        order.append(item.name);
    EXPECT_EQ(order, (QStringList{"Form", "From", "SendTo", "CopyTo", "Subject", "PostedDate",
                                  "$MessageID", "Type", "Body"}));
    EXPECT_EQ(plain.item("SendTo")->values,
              (QStringList{"Ann <ann@example.com>", "\"Smith, Bob\" <bob@example.com>"}));
    EXPECT_EQ(plain.item("SendTo")->kind, "textlist");
    EXPECT_EQ(plain.item("From")->values, QStringList{"\"Doe, Jane\" <jane@example.com>"});
    // Stored in local time, as the conversion writes it: the same instant.
    const QString posted = plain.item("PostedDate")->values.value(0);
    EXPECT_TRUE(
        QRegularExpression("^\\d{8}T\\d{6},\\d\\d[+-]\\d{2}(\\d{2})?$").match(posted).hasMatch());
    const QDateTime sent(QDate(2024, 1, 15), QTime(14, 30), Qt::UTC);
    EXPECT_EQ(posted, dxl::datetime(sent.toOffsetFromUtc(sent.toLocalTime().offsetFromUtc())));
    EXPECT_EQ(plain.item("$MessageID")->values.value(0), "<plain@example.com>");
    EXPECT_EQ(plain.item("Body")->values.value(0),
              "First line\nsecond line\n\n\nafter two blank lines");

    const DxlDocument files = memos.value("files");
    QStringList names;
    for (const DxlItem *item : files.files())
        names.append(item->fileName);
    EXPECT_EQ(names, (QStringList{"Q&A 'draft'.bin", "report.pdf", "REPORT (2).pdf"}));
    EXPECT_EQ(files.files().value(0)->fileData, everyByte());
    EXPECT_EQ(files.item("PostedDate")->values.value(0), "20240116T100000,00+0530");

    // Characters XML cannot hold come back as they were stored.
    const QJsonObject control = [&] {
        for (const QJsonValue &document : exported->inspection["documents"].toArray()) {
            if (itemText(document.toObject(), "Subject").startsWith("bell"))
                return document.toObject();
        }
        return QJsonObject();
    }();
    const DxlDocument controlMemo = memos.value(itemText(control, "Subject").left(40));
    EXPECT_EQ(controlMemo.item("Subject")->values.value(0), itemText(control, "Subject"));
    EXPECT_TRUE(itemText(control, "Subject").contains(QChar(0x07)));
    EXPECT_EQ(controlMemo.item("Body")->values.value(0), normalised(itemText(control, "Body")));

    const DxlDocument crowd = memos.value("all hands");
    ASSERT_EQ(crowd.item("SendTo")->values.size(), 200);
    EXPECT_EQ(crowd.item("SendTo")->values.value(199), "\"Person 199, Team\" <p199@example.com>");

    // A 70 KB Subject: the item keeps its start, the Body the whole text, a line says so.
    const DxlDocument longSubject = memos.value(QString(40, 'S'));
    const QString kept = longSubject.item("Subject")->values.value(0);
    EXPECT_LE(kept.toUtf8().size(), DxlMemoWriter::kSummaryItemBytes);
    EXPECT_TRUE(kept.startsWith(QString(1000, 'S')));
    EXPECT_TRUE(longSubject.item("Body")->values.value(0).startsWith(
        "Subject: " + QString(70 * 1024, 'S') + "\n\nshort body"));
    EXPECT_TRUE(exported->run.out.contains("Subject: 71680 bytes of text"))
        << exported->run.out.toStdString();

    // The empty file is an empty memo, still a document of its folder.
    EXPECT_TRUE(memos.contains(QString())) << "no memo without a Subject";
}

TEST(DxlExportTest, TextThatXmlCannotHoldIsEscapedTheDxlWay)
{
    struct Case {
        QString text;
        const char *content;
    };
    const QChar lone[] = {QChar(0xD800)};
    const Case cases[] = {
        {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
        {"line\r\nnext\rthird\nend", "line<break/>next<break/>third<break/>end"},
        {QString("nul") + QChar(0) + "bell" + QChar(7),
         "nul<nonxmlchar value='0'/>bell<nonxmlchar value='7'/>"},
        {QString("lone") + QString(lone, 1) + "x", "lone<nonxmlchar value='D800'/>x"},
        {QString(QChar(0xFFFE)), "<nonxmlchar value='FFFE'/>"},
        {QString::fromUtf8("pair \xF0\x9F\x98\x80 tab\t"), "pair \xF0\x9F\x98\x80 tab\t"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        dxl::appendContent(&out, c.text);
        EXPECT_EQ(out, QByteArray(c.content));
    }
    QByteArray attribute;
    EXPECT_EQ(dxl::appendAttribute(&attribute, QString("a'b\"c&") + QChar(1)), 1);
    EXPECT_EQ(attribute, QByteArray("'a&apos;b&quot;c&amp;\xEF\xBF\xBD'"));

    EXPECT_EQ(
        dxl::datetime(QDateTime::fromString("2024-01-15T09:30:00.129-05:00", Qt::ISODateWithMs)),
        "20240115T093000,12-05");
    EXPECT_EQ(dxl::datetime(QDateTime::fromString("2011-03-15T10:20:30+05:30", Qt::ISODate)),
              "20110315T102030,00+0530");
    EXPECT_EQ(dxl::datetime(QDateTime()), "");
}

TEST(DxlExportTest, FileNamesAreSafeWhateverTheFolderIsCalled)
{
    struct Case {
        const char *folder;
        int part;
        const char *name;
    };
    const Case cases[] = {
        {"tree\\Inbox\\Newsletters", 1, "004-tree-Inbox-Newsletters.dxl"},
        {"tree\\Inbox", 3, "004-tree-Inbox-3.dxl"},
        {"../../etc/passwd", 1, "004-_._etc_passwd.dxl"},
        {"..", 1, "004-folder.dxl"},
        {"a/b:c*d?e\"f<g>h|i", 1, "004-a_b_c_d_e_f_g_h_i.dxl"},
        {"Entwürfe und Notizen\\日本語", 1, "004-Entwürfe und Notizen-日本語.dxl"},
        {"", 1, "004-no folder.dxl"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dxl::fileNameFor(4, QString::fromUtf8(c.folder), c.part),
                  QString::fromUtf8(c.name))
            << c.folder;
    EXPECT_LE(dxl::fileNameFor(4, QString(500, 'x'), 1).size(), 100);
}

TEST(DxlExportTest, SecondExportReplacesTheFirstAndKeepsEveryUnid)
{
    const auto exported = makeExport(true, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0);
    const auto unidsOf = [](const QString &out) {
        QStringList unids;
        for (const QJsonValue &entry : manifestOf(out)["files"].toArray()) {
            for (const DxlDocument &document :
                 readDxlFile(out + "/" + entry["name"].toString()).documents)
                unids.append(document.unid);
        }
        std::sort(unids.begin(), unids.end());
        return unids;
    };
    const QStringList first = unidsOf(exported->out);
    ASSERT_EQ(first.size(), documentsById(exported->inspection).size());
    writeFile(exported->out + "/ImportLog.txt", "left by the agent");
    const testsupport::ProgramOutput again =
        runProgram({"export-dxl", exported->database, exported->out});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(unidsOf(exported->out), first);
    EXPECT_FALSE(QFile::exists(exported->out + "/ImportLog.txt"));
    for (const QString &unid : first)
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(unid).hasMatch());
}

TEST(DxlExportTest, ADatabaseOfTheFirstVersionExportsAsItIs)
{
    const auto exported = makeExport(false, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0);
    testsupport::downgradeToFirstSchema(exported->database);
    QStringList runs[2];
    for (QStringList &unids : runs) {
        const QString out = exported->temp.filePath("old");
        const testsupport::ProgramOutput run = runProgram({"export-dxl", exported->database, out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const QJsonValue &entry : manifestOf(out)["files"].toArray()) {
            const DxlFile file = readDxlFile(out + "/" + entry["name"].toString());
            EXPECT_TRUE(file.valid) << file.problems.toStdString();
            for (const DxlDocument &document : file.documents)
                unids.append(document.unid);
        }
    }
    // Without source records the ids come from the memos' content: unique, and stable.
    EXPECT_EQ(runs[0].size(), documentsById(exported->inspection).size());
    EXPECT_EQ(QSet<QString>(runs[0].begin(), runs[0].end()).size(), runs[0].size());
    EXPECT_EQ(runs[1], runs[0]);
}

TEST(DxlExportTest, BadInputIsRefusedWithALineAndNothingWritten)
{
    const auto exported = makeExport(false, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0);
    QTemporaryDir temp;
    writeFile(temp.filePath("notes.txt"), "just text, not a database");
    writeFile(temp.filePath("full/keep.txt"), "someone's file");
    writeFile(temp.filePath("a-file"), "x");
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        const char *fragment;
    };
    const QString fresh = temp.filePath("fresh/out");
    const Case cases[] = {
        {"not ours", {temp.filePath("notes.txt"), fresh}, 1, "is not a database of this program"},
        {"missing", {temp.filePath("none.nsf"), fresh}, 1, "Nothing was written"},
        {"foreign folder", {exported->database, temp.filePath("full")}, 1, "is not empty"},
        {"folder is a file", {exported->database, temp.filePath("a-file")}, 1, "is a file"},
        {"no folder named", {exported->database}, 2, "name the database and the output folder"},
        {"bad body", {exported->database, fresh, "--body", "html"}, 2, "--body takes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ProgramOutput run = runProgram(QStringList{"export-dxl"} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.fragment))) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(fresh));
    }
    EXPECT_EQ(QDir(temp.filePath("full")).entryList(QDir::Files), QStringList{"keep.txt"});
    EXPECT_EQ(testsupport::readFile(temp.filePath("a-file")), "x");

    // A database a conversion is writing.
    NsfWriterLock writer;
    ASSERT_EQ(writer.acquire(exported->database), LNNOERROR);
    const testsupport::ProgramOutput busy = runProgram({"export-dxl", exported->database, fresh});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.err.contains("is being written by another conversion"))
        << busy.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST(DxlExportTest, FullDiskRemovesTheFileInHandAndListsWhatIsComplete)
{
    const auto exported = makeExport(false, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0);
    // A limit on the size of any one file the program writes stands in for a full disk:
    // the files of the small folders fit, the one with the attachments does not.
    QProcess process;
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{6000, 6000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const QString out = exported->temp.filePath("limited");
    process.start(testsupport::programPath(), {"export-dxl", exported->database, out});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString said = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(said.contains("could not be written")) << said.toStdString();
    const QJsonObject manifest = manifestOf(out);
    EXPECT_FALSE(manifest["complete"].toBool(true));
    QStringList listed;
    for (const QJsonValue &entry : manifest["files"].toArray()) {
        listed.append(entry["name"].toString());
        EXPECT_TRUE(readDxlFile(out + "/" + entry["name"].toString()).valid);
    }
    QStringList onDisk = QDir(out).entryList({"*.dxl"}, QDir::Files);
    EXPECT_EQ(onDisk, listed);
    EXPECT_LT(listed.size(), manifestOf(exported->out)["files"].toArray().size());
}

class CollectingNotifier : public RunNotifier {
public:
    void appendLog(const QString &line) override { lines.append(line); }
    void message(const QString &, Icon, const QString &) override {}
    QStringList lines;
};

TEST(DxlExportTest, LargeFolderIsSplitIntoNumberedFiles)
{
    const auto exported = makeExport(false, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0);
    CollectingNotifier notifier;
    DxlExport::Options options;
    options.database = exported->database;
    options.outDir = exported->temp.filePath("split");
    options.maxMemosPerFile = 2;
    const DxlExport::Result result = DxlExport(options, notifier).run();
    EXPECT_TRUE(result.complete) << result.error.toStdString();
    QMap<QString, QStringList> byFolder;
    for (const QJsonValue &entry : manifestOf(options.outDir)["files"].toArray()) {
        EXPECT_LE(entry["memos"].toInteger(), 2);
        byFolder[entry["folder"].toString()].append(entry["name"].toString());
    }
    const QStringList inbox = byFolder.value("tree\\Inbox");
    ASSERT_EQ(inbox.size(), 1); // two memos
    const QStringList sub = byFolder.value("tree\\Inbox\\Sub");
    EXPECT_EQ(sub.size(), 2); // three memos
    EXPECT_TRUE(sub.value(1).endsWith("-tree-Inbox-Sub-2.dxl")) << sub.value(1).toStdString();

    // Stopped after three memos: the file in hand is finished whole, the manifest says
    // the export is not complete.
    int asked = 0;
    DxlExport stopped(options, notifier);
    stopped.setKeepGoing([&asked] { return ++asked <= 3; });
    const DxlExport::Result cut = stopped.run();
    EXPECT_TRUE(cut.stopped);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.memos, 3);
    const QJsonObject manifest = manifestOf(options.outDir);
    EXPECT_FALSE(manifest["complete"].toBool(true));
    qint64 listed = 0;
    for (const QJsonValue &entry : manifest["files"].toArray()) {
        listed += entry["memos"].toInteger();
        EXPECT_TRUE(readDxlFile(options.outDir + "/" + entry["name"].toString()).valid);
    }
    EXPECT_EQ(listed, 3);
}

TEST(DxlExportTest, TheAgentReadsOnlyFieldsTheManifestHas)
{
    const auto exported = makeExport(false, "richtext");
    ASSERT_EQ(exported->run.exitCode, 0);
    const QJsonObject manifest = manifestOf(exported->out);
    const QString agent =
        QString::fromUtf8(testsupport::readFile(exported->out + "/ImportIntoNotes.lss"));
    const QJsonObject file = manifest["files"].toArray().first().toObject();
    for (const QString &field : dxl::agentManifestFields()) {
        EXPECT_TRUE(agent.contains("/" + field + "\"")) << field.toStdString();
        EXPECT_TRUE(manifest.contains(field) || file.contains(field)) << field.toStdString();
    }
    // And nothing else: every JSON pointer in the agent names one of those fields.
    const QRegularExpression pointer("(?:nav, |Pointer\\(|i & )\"/([a-z]+)");
    for (auto it = pointer.globalMatch(agent); it.hasNext();)
        EXPECT_TRUE(dxl::agentManifestFields().contains(it.next().captured(1)));
    const QString readme = QString::fromUtf8(testsupport::readFile(exported->out + "/README.txt"));
    EXPECT_TRUE(readme.contains("No import into a real Notes or Domino was run"));
    EXPECT_TRUE(agent.contains("DXLIMPORTOPTION_REPLACE_ELSE_CREATE"));
    EXPECT_TRUE(agent.contains("PutInFolder(folderName, True)"));
}

} // namespace
