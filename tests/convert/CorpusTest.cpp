// Every message of the real-world corpus becomes one memo, and the memo agrees with an
// independent reader (expected.jsonl) on subject, sender, date, body kind and
// attachments, except where that reader is wrong: those cases are listed below with
// the reason.

#include "convert/CEmlConverter.h"
#include "notes/NsfInspector.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace {

// One line of the oracle: the corpus-relative message path, the whole JSON object, and the names
// of fields that are not to be compared.
struct Expectation {
    QString file;
    QJsonObject fields;
    QStringList uncertain;
};

// Reads one JSON object per line. If the file cannot be opened the result is empty, which the
// caller's check for 400 entries turns into a failure.
std::vector<Expectation> loadOracle()
{
    std::vector<Expectation> all;
    QFile f(testsupport::corpusPath(QStringLiteral("expected.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return all;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Expectation e;
        e.file = o.value(QLatin1String("file")).toString();
        e.fields = o;
        // A missing "uncertain" key gives an empty array, so every field of that message is then
        // compared.
        for (const auto &u : o.value(QLatin1String("uncertain")).toArray())
            e.uncertain << u.toString();
        all.push_back(e);
    }
    return all;
}

/// Where our reading differs from the oracle's on purpose: file → field → reason.
const std::map<QString, std::map<QString, const char *>> &knownDifferences()
{
    // Keys must equal the oracle's "file" value and the field names passed to differs(). An entry
    // excuses one field only, and it must be removed once both readings agree, because the test
    // reports stale entries.
    static const std::map<QString, std::map<QString, const char *>> differences = {
        {"james-mime4j/testmsgs/multipartnestedemptypartsnorfc822.eml",
         {{"body_kind", "the only text part is empty, so the memo gets no Body item"}}},
        {"mail-mime-parser/m0024.eml",
         {{"body_kind", "the only text part is empty, so the memo gets no Body item"}}},
        {"mikel-mail/error_emails/bad_date_header.eml",
         {{"body_kind",
           "the text/html part is empty (its only line folds into the Date header), so no Body"}}},
        {"php-mime-mail-parser/m0024.eml",
         {{"body_kind", "the only text part is empty, so the memo gets no Body item"}}},
    };
    return differences;
}

/// Quotes and a lone address's angle brackets are presentation, not content.
QString normaliseAddress(QString text)
{
    // Quotes go first and spaces are collapsed next, so that the anchored pattern sees a lone
    // bracketed address. "<x>" becomes "x", while "N <x>" keeps its brackets because a name stands
    // before them.
    text.remove(QLatin1Char('"'));
    text = text.simplified();
    static const QRegularExpression bare(QStringLiteral("^<([^<>]*)>$"));
    const auto match = bare.match(text);
    return match.hasMatch() ? match.captured(1) : text;
}

// A fixed moment given to the engine as its clock, so that a memo date filled in from the clock
// can be told from one read out of the message.
const QDateTime kSentinel(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);

} // namespace

// Differences are gathered in a list and checked once at the end, so a single run shows all
// disagreements instead of stopping at the first.
TEST(Corpus, MemosAgreeWithAnIndependentReader)
{
    const auto oracle = loadOracle();
    ASSERT_EQ(oracle.size(), 400u);
    CEmlConverter engine;
    engine.m_bHtmlBody = 1;
    engine.setClock([] { return kSentinel; });

    int checked = 0;
    QStringList mismatches;
    for (const Expectation &e : oracle) {
        const QByteArray bytes = testsupport::readFile(testsupport::corpusPath(e.file));
        const auto draft = engine.BuildMemo(bytes);
        auto known = knownDifferences().find(e.file);
        // Compares one field and records a mismatch in two cases: the values differ without an
        // excuse, or they agree although an excuse is listed. Fields marked uncertain return
        // before either check.
        auto differs = [&](const char *field, const QString &ours, const QString &theirs) {
            if (e.uncertain.contains(QLatin1String(field)))
                return;
            const bool excused = known != knownDifferences().end() && known->second.count(field);
            if (ours == theirs) {
                if (excused)
                    mismatches << QStringLiteral("%1 %2: listed as different but agrees now")
                                      .arg(e.file, field);
                return;
            }
            if (!excused)
                mismatches << QStringLiteral("%1 %2: ours [%3] oracle [%4]")
                                  .arg(e.file, field, ours, theirs);
        };

        const QJsonValue subject = e.fields.value(QLatin1String("subject"));
        differs("subject", draft->subject ? draft->subject->simplified() : QStringLiteral("<none>"),
                subject.isNull() ? QStringLiteral("<none>") : subject.toString().simplified());

        const QJsonValue from = e.fields.value(QLatin1String("from"));
        differs("from", draft->from ? normaliseAddress(*draft->from) : QStringLiteral("<none>"),
                from.isNull() ? QStringLiteral("<none>") : normaliseAddress(from.toString()));

        const QJsonValue date = e.fields.value(QLatin1String("date"));
        QString ourDate = QStringLiteral("<none>");
        // A date equal to the sentinel came from the clock, so it counts as no date. Others are
        // compared in UTC: 10:00 at +02:00 is written as 08:00:00Z.
        if (draft->postedDate && *draft->postedDate != kSentinel)
            ourDate = draft->postedDate->toUTC().toString(Qt::ISODate);
        differs("date", ourDate, date.isNull() ? QStringLiteral("<none>") : date.toString());

        const char *kind = draft->bodyKind == MemoDraft::BodyKind::Html   ? "html"
                           : draft->bodyKind == MemoDraft::BodyKind::Text ? "plain"
                                                                          : "none";
        differs("body_kind", QString::fromLatin1(kind),
                e.fields.value(QLatin1String("body_kind")).toString());

        // The oracle lists only named parts directly under the top multipart: each of
        // them must be among ours, with its decoded size.
        QStringList missing;
        // The check runs one way only: each oracle attachment must be found among ours, while
        // extra ones of ours are not reported.
        for (const auto &a : e.fields.value(QLatin1String("attachments")).toArray()) {
            // The oracle's raw name goes through the converter's own file name cleaning, since the
            // draft's names are compared in that form.
            const QString name = CEmlConverter::MakeSafeFileName(
                a.toObject().value(QLatin1String("name")).toString());
            const QJsonValue size = a.toObject().value(QLatin1String("size"));
            // Name and decoded size must both match; when the oracle gives null for the size, the
            // name alone decides.
            const bool found = std::any_of(
                draft->attachments.begin(), draft->attachments.end(), [&](const auto &ours) {
                    return ours.name.trimmed() == name.trimmed() &&
                           (size.isNull() || ours.content.size() == size.toInt());
                });
            if (!found)
                missing << QStringLiteral("%1(%2)").arg(name).arg(size.isNull() ? -1
                                                                                : size.toInt());
        }
        // Agreement is expressed as two empty strings, so any missing attachment makes them
        // differ. Going through differs() keeps the uncertain and known-difference rules in force
        // here too.
        differs("attachments",
                missing.isEmpty() ? QString()
                                  : QStringLiteral("missing ") + missing.join(QLatin1Char(',')),
                QString());
        ++checked;
    }
    EXPECT_EQ(checked, 400);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " differences:\n"
                                      << mismatches.join(QLatin1Char('\n')).toStdString();
}

// Stores the whole corpus through the real write path, then reads the file back with the
// inspector, so success reported by the engine is checked against what was stored.
TEST(Corpus, EveryMessageBecomesOneStoredMemo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CEmlConverter engine;
    ASSERT_EQ(engine.m_session.Initialize(), LNNOERROR);
    LNCreateDatabaseOptions options;
    // Only the design is taken from the sample, so the documents counted later are those written
    // by this test.
    options.SetCopyDesignOnly(true);
    const QString path = dir.filePath(QStringLiteral("corpus.nsf"));
    ASSERT_EQ(engine.m_session.CreateDatabaseCopyOrReplica(
                  LNStringTranslate(QStringLiteral(EML2NSF_BINARY_DIR "/bin/sample.nsf")),
                  LNString(), LNStringTranslate(path), LNString(), options, &engine.m_database),
              LNNOERROR);
    LNViewFolder folder;
    ASSERT_EQ(engine.m_database.CreateFolder(LNString("Corpus"), &folder), LNNOERROR);

    int files = 0;
    // Both body modes write into the same database and folder, so 400 messages give 800 memos.
    for (int html : {0, 1}) {
        engine.m_bHtmlBody = html;
        QDirIterator it(testsupport::corpusPath(QString()), {QStringLiteral("*.eml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const auto result = engine.WriteMemoEx(testsupport::readFile(file), folder);
            // A non-fatal check, so one rejected message is named with its error and the rest are
            // still tried.
            EXPECT_TRUE(result.saved) << file.toStdString() << ": " << result.error.toStdString();
            ++files;
        }
    }
    // The database is closed before the inspector opens the same path.
    EXPECT_EQ(engine.m_database.Close(), LNNOERROR);
    EXPECT_EQ(files, 800);
    QJsonObject inspection;
    ASSERT_EQ(NsfInspect(path, &inspection), LNNOERROR);
    EXPECT_EQ(inspection.value(QLatin1String("documents")).toArray().size(), files);
    // Without this flag a missing folder would go unnoticed, because the loop would simply skip
    // every entry.
    bool folderFound = false;
    for (const auto &f : inspection.value(QLatin1String("folders")).toArray()) {
        if (f.toObject().value(QLatin1String("name")).toString() != QLatin1String("Corpus"))
            continue;
        folderFound = true;
        EXPECT_EQ(f.toObject().value(QLatin1String("documents")).toArray().size(), files);
    }
    EXPECT_TRUE(folderFound);
}

// Three separate calls on the same bytes must agree: the draft's attachments, the summary's flag
// and the name list.
TEST(Corpus, GridFlagAndPreviewListAgreeWithTheStoredAttachments)
{
    CEmlConverter engine;
    int messages = 0;
    QDirIterator it(testsupport::corpusPath(QString()), {QStringLiteral("*.eml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QByteArray bytes = testsupport::readFile(file);
        QStringList stored;
        const auto draft = engine.BuildMemo(bytes);
        for (const auto &attachment : draft->attachments)
            stored << attachment.name;
        EXPECT_EQ(engine.ReadSummary(bytes).bHasAttachment, !stored.isEmpty())
            << file.toStdString();
        // List equality covers order and repeated names as well as content, so the preview must
        // list attachments just as the draft holds them.
        EXPECT_EQ(engine.GetAttachmentNameList(bytes), stored) << file.toStdString();
        ++messages;
    }
    // Guards against an empty or misplaced corpus folder, where the loop would run zero times and
    // check nothing.
    EXPECT_GE(messages, 400);
}
