/*
 * Runs the MIME parser over a folder of sample mails and compares the subjects and named
 * attachments it finds with expected values kept as JSON lines. The tests share one list, built on
 * the first call to corpus() and constant from then on, so threads can read it without a lock. The
 * parser is also held against itself: its two reading modes must agree on the same bytes, and two
 * threads working at once must give what one thread gave before them.
 */
#include "mime/MimeMessage.h"
#include "support/MimeReading.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using mime::MimeMessage;

/// Files whose decoded Subject differs from Python's on purpose, and why.
const std::map<QString, const char *> kSubjectDiffersOnPurpose = {
    {"flanker/torture.eml", "trailing blank: header values are trimmed"},
    {"flanker/torture-part.eml", "trailing blank: header values are trimmed"},
    {"mikel-mail/error_emails/bad_date_header.eml", "trailing blank: header values are trimmed"},
    {"mikel-mail/error_emails/bad_subject.eml", "trailing blank: header values are trimmed"},
    {"mikel-mail/error_emails/empty_in_reply_to.eml", "trailing blank: header values are trimmed"},
};

// One mail with its expected record. Without a record for the file, the object is empty and a
// lookup in it gives an undefined value.
struct CorpusMessage {
    QString file; // relative to the corpus folder
    QByteArray bytes;
    QJsonObject expected;

    // A field counts as certain unless the record's "uncertain" array names it. A missing array
    // reads as empty, so a record without one is certain about each field.
    bool certain(const char *field) const
    {
        return !expected.value("uncertain").toArray().contains(QString::fromLatin1(field));
    }
};

const std::vector<CorpusMessage> &corpus()
{
    // Initialisation of a local static runs once even if several threads arrive together, so the
    // folder is read a single time for the whole test program.
    static const std::vector<CorpusMessage> messages = [] {
        std::map<QString, QJsonObject> expected;
        const QByteArray lines = testsupport::readFile(testsupport::corpusPath("expected.jsonl"));
        for (const QByteArray &line : lines.split('\n')) {
            // An empty or malformed line gives a null document, whose object is empty. The empty
            // piece that split() leaves after a final line break is therefore skipped.
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (!record.isEmpty())
                expected[record.value("file").toString()] = record;
        }
        std::vector<CorpusMessage> list;
        const QString root = testsupport::corpusPath(QString());
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String(".eml")))
                continue;
            // The relative path is the lookup key, so it has to be spelled exactly like the
            // record's "file" value.
            const QString relative = QDir(root).relativeFilePath(path);
            list.push_back({relative, testsupport::readFile(path), expected[relative]});
        }
        // The directory iterator promises no order. Sorting by path gives the same sequence of
        // messages, and so of failure reports, on each run.
        std::sort(list.begin(), list.end(),
                  [](const auto &a, const auto &b) { return a.file < b.file; });
        return list;
    }();
    return messages;
}

TEST(Corpus, EveryMessageParses)
{
    // A missing or incomplete folder stops the test here. With an empty list the loop below would
    // pass without checking anything.
    ASSERT_EQ(corpus().size(), 400u);
    for (const CorpusMessage &m : corpus()) {
        const MimeMessage message(m.bytes);
        EXPECT_FALSE(message.leaves().empty()) << m.file.toStdString();
        // No real message comes near a limit.
        EXPECT_FALSE(message.wasTruncated()) << m.file.toStdString();
        // The decoded bytes are dropped; the call only has to return for each leaf.
        for (std::size_t i = 0; i < message.leaves().size(); ++i)
            message.content(i);
    }
}

TEST(Corpus, SubjectsMatchPython)
{
    int compared = 0;
    for (const CorpusMessage &m : corpus()) {
        if (!m.certain("subject") || kSubjectDiffersOnPurpose.count(m.file))
            continue;
        const QJsonValue expected = m.expected.value("subject");
        const auto subject = MimeMessage(m.bytes).header("Subject");
        if (expected.isNull())
            EXPECT_FALSE(subject.has_value()) << m.file.toStdString();
        else
            EXPECT_EQ(subject.value_or("<absent>"), expected.toString()) << m.file.toStdString();
        ++compared;
    }
    // Guards against a comparison that has quietly become hollow. With 400 messages, at most 49
    // may be skipped as uncertain or listed as different.
    EXPECT_GT(compared, 350);
}

TEST(Corpus, SubjectsThatDifferOnPurposeStillDiffer)
{
    // Keeps the list honest: an entry that no longer differs must leave it.
    for (const auto &[file, reason] : kSubjectDiffersOnPurpose) {
        const auto it = std::find_if(corpus().begin(), corpus().end(),
                                     [&](const CorpusMessage &m) { return m.file == file; });
        ASSERT_NE(it, corpus().end()) << file.toStdString();
        const QString expected = it->expected.value("subject").toString();
        const QString ours = MimeMessage(it->bytes).header("Subject").value_or(QString());
        EXPECT_NE(ours, expected) << file.toStdString() << ": " << reason;
        // The difference has to be the surrounding whitespace and nothing else: an expected "Hello
        // " must come out as "Hello".
        EXPECT_EQ(ours, expected.trimmed()) << file.toStdString();
    }
}

TEST(Corpus, NamedAttachmentsFoundWithTheirDecodedSize)
{
    for (const CorpusMessage &m : corpus()) {
        if (!m.certain("attachments"))
            continue;
        const MimeMessage message(m.bytes);
        // The check runs from the record to the message. A named leaf that the record does not
        // mention is not reported.
        for (const QJsonValue &value : m.expected.value("attachments").toArray()) {
            const QJsonObject attachment = value.toObject();
            const QString name = attachment.value("name").toString();
            bool found = false;
            // A name match with the wrong size does not end the search, because several leaves may
            // carry the same name.
            for (std::size_t i = 0; i < message.leaves().size() && !found; ++i) {
                const mime::MimeLeaf &leaf = message.leaves()[i];
                if (leaf.nameParam != name && leaf.filenameParam != name)
                    continue;
                // A null size in the record accepts a leaf on its name alone. Otherwise the size
                // after transfer decoding has to match, not the size in the file.
                found = attachment.value("size").isNull() ||
                        message.content(i).size() == attachment.value("size").toInteger();
            }
            EXPECT_TRUE(found) << m.file.toStdString() << ": " << name.toStdString();
        }
    }
}

/// What a parse yields, in a form two runs can compare.
QStringList summary(const QByteArray &bytes)
{
    const MimeMessage message(bytes);
    QStringList out{message.header("Subject").value_or("-"), message.header("From").value_or("-")};
    for (std::size_t i = 0; i < message.leaves().size(); ++i) {
        const mime::MimeLeaf &leaf = message.leaves()[i];
        // The hash stands in for the content, which keeps the entries short. Equal bytes hash
        // equally within one process, and that is as far as these summaries are compared.
        out << QString::fromLatin1(leaf.contentType) + leaf.fileName() + leaf.enclosedSubject +
                   QString::number(qHash(message.content(i)));
    }
    return out;
}

TEST(Corpus, StructureReadsAsTheParserDoes)
{
    int fromStructure = 0;
    for (const CorpusMessage &m : corpus()) {
        const QStringList scanned = testsupport::mimeReading(m.bytes, MimeMessage::Reading::Any);
        const QStringList parsed =
            testsupport::mimeReading(m.bytes, MimeMessage::Reading::ParserOnly);
        EXPECT_EQ(scanned.size(), parsed.size()) << m.file.toStdString();
        // Stops at the shorter list, so after a mismatch in length the first differing entry can
        // still be shown without reading past an end.
        for (qsizetype i = 0; i < std::min(scanned.size(), parsed.size()); ++i) {
            if (scanned[i] != parsed[i]) {
                ADD_FAILURE() << m.file.toStdString() << ":\n  "
                              << scanned[i].left(300).toStdString() << "\n  "
                              << parsed[i].left(300).toStdString();
                break;
            }
        }
        // The flag adds 0 or 1, so the sum is the number of messages that were read from their
        // structure.
        fromStructure += MimeMessage(m.bytes).readFromStructure();
    }
    // Most real mail is regular; the rest is left to the parser.
    EXPECT_GT(fromStructure, 250);
    EXPECT_LT(fromStructure, 400);
}

TEST(Corpus, TwoThreadsParseAtOnce)
{
    // The reference results are made on this thread before the others start, which also means the
    // shared list is already loaded by then.
    std::vector<QStringList> expected;
    for (const CorpusMessage &m : corpus())
        expected.push_back(summary(m.bytes));

    std::vector<QStringList> results[2];
    // Each thread appends to its own element of the array, so no lock is needed. The lambda refers
    // to local variables, so both threads must be joined before the function returns and before
    // the results are read.
    auto work = [&](int n) {
        for (const CorpusMessage &m : corpus())
            results[n].push_back(summary(m.bytes));
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

} // namespace
