// A writer killed at any moment leaves a database that opens and holds every memo whose
// Save returned, each one whole.

#include "NotesTestHelpers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace notestest;

namespace {

constexpr int kRounds = 4;
// Large enough that the parent's kill is expected long before the loop ends; a child that finishes
// by itself fails the test.
constexpr int kMaxMemosPerChild = 100000;

/// Everything memo `n` holds, so that a memo read back can be checked whole.
struct ExpectedMemo {
    QString subject;
    QStringList bodyChunks;
    QList<QByteArray> attachments;
};

// Derives everything from the number, so writer and checker agree without passing contents between
// them. Memo 1 gets body chunks of 1037, 1138 and 1239 letters and attachments of 27919 and 104729
// bytes. The sizes vary from memo to memo, so that kills meet saves of different lengths.
ExpectedMemo expectedMemo(int n)
{
    ExpectedMemo memo;
    memo.subject = QStringLiteral("Memo %1").arg(n);
    for (int chunk = 0; chunk < 3; ++chunk)
        memo.bodyChunks.append(
            QString(1000 + (n * 37 + chunk * 101) % 20000, QLatin1Char('a' + chunk)));
    memo.attachments.append(QByteArray(20000 + (n * 7919) % 200000, char('0' + n % 10)));
    // For memo 0 this is an empty attachment, which has to survive like the others.
    memo.attachments.append(QByteArray((n * 104729) % 300000, char('A' + n % 26)));
    return memo;
}

/// The child: saves memos in a loop and reports each Save that returned ("S id n") and
/// each filing ("F id") through the pipe. Never returns.
[[noreturn]] void writeMemos(const QString &path, int firstMemo, int reportFd)
{
    FILE *report = ::fdopen(reportFd, "w");
    LNNotesSession session;
    LNDatabase database;
    LNViewFolder inbox;
    // A non-zero status counts as failure, and the chain stops at the first one, so nothing is
    // opened or looked up after a failed step.
    if (session.GetDatabase(LNString(path), &database) || database.Open() ||
        database.GetViewFolder("Inbox", &inbox)) {
        std::fprintf(report, "E open\n");
        // _exit does not flush stdio buffers, so without this the message would be lost. _exit is
        // used because the child is a fork of the test: returning into it would run the parent's
        // cleanup here, including the removal of the temporary folder.
        std::fflush(report);
        ::_exit(1);
    }
    // Ends the child at the first failed step. The parent sees a line starting with E, which it
    // records as a failure.
    auto must = [&](LNSTATUS status, const char *what) {
        if (status != LNNOERROR) {
            std::fprintf(report, "E %s %u\n", what, status);
            std::fflush(report);
            ::_exit(1);
        }
    };
    for (int n = firstMemo; n < firstMemo + kMaxMemosPerChild; ++n) {
        const ExpectedMemo expected = expectedMemo(n);
        LNDocument memo;
        must(database.CreateDocument(&memo), "create");
        must(addText(memo, "Subject", expected.subject), "subject");
        for (const QString &chunk : expected.bodyChunks) {
            const QByteArray bytes = chunk.toUtf8();
            must(memo.CreateItem("Body", LNITEMTYPE_HTML, bytes.constData(),
                                 std::size_t(bytes.size()), 8, 0x10000),
                 "body");
        }
        for (const QByteArray &attachment : expected.attachments)
            must(memo.CreateAttachment(attachment, LNString("part.bin")), "attachment");
        if (const LNSTATUS status = memo.Save()) {
            std::fprintf(report, "E save %u\n", status);
            std::fflush(report);
            ::_exit(1);
        }
        // Written after Save has returned, so a reported memo is one the database has promised to
        // keep. The note id comes first, then the memo number.
        std::fprintf(report, "S %lld %d\n", static_cast<long long>(memo.GetNoteID()), n);
        // Flushed at once: a line still in the buffer when the kill comes would vanish, and the
        // parent would not know to look for that memo.
        std::fflush(report);
        // Saving and filing are reported separately, because a kill between the two leaves a saved
        // memo that need not be in the folder.
        if (inbox.FolderAddDocument(memo) == LNNOERROR) {
            std::fprintf(report, "F %lld\n", static_cast<long long>(memo.GetNoteID()));
            std::fflush(report);
        }
    }
    ::_exit(0);
}

/// Checks one memo read back against what memo `n` was given; empty when whole.
QString compare(const QJsonObject &document, int n)
{
    const ExpectedMemo expected = expectedMemo(n);
    const QJsonArray items = document[QLatin1String("items")].toArray();
    // One subject and three body chunks make four items. The count is checked first so that the
    // indices below exist.
    if (items.size() != 1 + expected.bodyChunks.size())
        return QStringLiteral("%1 items").arg(items.size());
    if (items[0][QLatin1String("value")].toString() != expected.subject)
        return QStringLiteral("subject %1").arg(items[0][QLatin1String("value")].toString());
    for (int i = 0; i < expected.bodyChunks.size(); ++i) {
        // The body chunks follow the subject in the order they were added, hence the shift by one.
        if (items[i + 1][QLatin1String("value")].toString() != expected.bodyChunks[i])
            return QStringLiteral("body chunk %1").arg(i);
    }
    const QJsonArray attachments = document[QLatin1String("attachments")].toArray();
    if (attachments.size() != expected.attachments.size())
        return QStringLiteral("%1 attachments").arg(attachments.size());
    for (int i = 0; i < expected.attachments.size(); ++i) {
        // The inspection gives a hash and not the bytes, so the expected attachment is hashed the
        // same way.
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(expected.attachments[i], QCryptographicHash::Sha256).toHex());
        if (attachments[i][QLatin1String("sha256")].toString() != sha)
            return QStringLiteral("attachment %1").arg(i);
    }
    return {};
}

TEST(NsfCrashTest, KilledWriterLosesNoSavedMemo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString templatePath = dir.filePath(QStringLiteral("template.nsf"));
    const QString path = dir.filePath(QStringLiteral("output.nsf"));
    makeSmallTemplate(templatePath);
    {
        // The block ends the parent's use of the database before the first fork, so that no child
        // inherits it open. The folder has to exist by then, since the child looks it up and does
        // not create it.
        LNDatabase database = createDatabase(templatePath, path);
        LNViewFolder inbox;
        ASSERT_EQ(database.CreateFolder("Inbox", &inbox), LNNOERROR);
        EXPECT_EQ(database.Close(), LNNOERROR);
    }

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    // Shown with a failure. The seed repeats the chosen waits, but not the exact points of the
    // kills, which also depend on scheduling.
    SCOPED_TRACE(testing::Message() << "random seed " << seed);

    QHash<qint64, int> saved; // note id -> memo number, as the children reported
    QSet<qint64> filed;
    // A memo saved but killed before its report leaves this number unchanged, so the next child
    // uses the number again. Two documents may then hold the same memo, which is why the reports
    // are kept by note id.
    int nextMemo = 0;
    auto takeReport = [&](const char *line) {
        long long id = 0;
        int memoNumber = 0;
        // Both numbers must be read for a save to count. An F line fails at the first letter and
        // goes on to the next test, and whatever matches neither is a failure.
        if (std::sscanf(line, "S %lld %d", &id, &memoNumber) == 2) {
            saved.insert(id, memoNumber);
            nextMemo = std::max(nextMemo, memoNumber + 1);
        } else if (std::sscanf(line, "F %lld", &id) == 1) {
            filed.insert(id);
        } else {
            ADD_FAILURE() << "child: " << line;
        }
    };
    // Every document in the database, reported or not (killed between its commit and
    // its report), must be whole; every reported one must be there, filed if said so.
    auto checkDatabase = [&]() {
        const QJsonObject inspection = inspect(path);
        QSet<qint64> found;
        for (const QJsonValue &document : inspection[QLatin1String("documents")].toArray()) {
            const qint64 id = document[QLatin1String("id")].toInteger();
            found.insert(id);
            const QString subject =
                document[QLatin1String("items")][0][QLatin1String("value")].toString();
            // The memo number is taken from the subject: "Memo 12" without its first five
            // characters is 12. A damaged subject may give 0, and the comparison with memo 0 then
            // fails on the subject.
            const int n = subject.mid(QStringLiteral("Memo ").size()).toInt();
            EXPECT_EQ(compare(document.toObject(), n), QString()) << "document " << id;
        }
        // Goes over the reports of all rounds so far, so a memo from an early round must also
        // survive the later kills.
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            EXPECT_TRUE(found.contains(it.key())) << "memo " << it.value() << " lost";
        QSet<qint64> inInbox;
        for (const QJsonValue &folder : inspection[QLatin1String("folders")].toArray()) {
            if (folder[QLatin1String("name")].toString() == QLatin1String("Inbox")) {
                for (const QJsonValue &id : folder[QLatin1String("documents")].toArray())
                    inInbox.insert(id.toInteger());
            }
        }
        // Checks one direction only: the folder may hold a document whose filing was not reported
        // before the kill.
        for (const qint64 id : filed)
            EXPECT_TRUE(inInbox.contains(id)) << "filing of " << id << " lost";
    };

    for (int round = 0; round < kRounds; ++round) {
        // The child writes to fds[1] and the parent reads from fds[0].
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // Does not return, so the child never reaches the code below that belongs to the
            // parent.
            writeMemos(path, nextMemo, fds[1]);
        }
        ::close(fds[1]);
        // The parent has closed its own write end by now. If it kept it, the pipe would not end
        // with the child, and the reading loop after the kill would wait forever.
        FILE *reports = ::fdopen(fds[0], "r");

        // Let it save a few memos, then kill it a random moment later: most kills land
        // inside a Save or a filing.
        const int waitFor = std::uniform_int_distribution(3, 40)(random);
        int reported = 0;
        char line[128];
        // Also ends when the pipe closes, so a child that fails early does not hang the test; the
        // check of its exit below then reports it.
        while (reported < waitFor && std::fgets(line, sizeof line, reports)) {
            takeReport(line);
            // Counts saves only; filings arrive in between and are recorded without being counted.
            reported += line[0] == 'S';
        }
        // Up to five milliseconds, during which the child goes on writing.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution(0, 5000)(random)));
        ::kill(child, SIGKILL);
        int wstatus = 0;
        // Waits until the child is truly gone, so that nothing writes to the database while it is
        // inspected.
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        // Lines written before the kill are still in the pipe.
        while (std::fgets(line, sizeof line, reports))
            takeReport(line);
        std::fclose(reports);
        // A child that left through _exit has failed or run out of memos, and its round would not
        // have tested a kill.
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child ended before it was killed";
        checkDatabase();
    }
    // Guards against a run that passes because there was nothing to check.
    ASSERT_FALSE(saved.isEmpty());

    // The writer's successor opens the file and goes on.
    LNNotesSession session;
    LNDatabase database;
    // These steps use ASSERT because each needs the one before it. They show that the file left by
    // the last kill can be written to again, not just read.
    ASSERT_EQ(session.GetDatabase(LNString(path), &database), LNNOERROR);
    ASSERT_EQ(database.Open(), LNNOERROR);
    LNDocument memo;
    ASSERT_EQ(database.CreateDocument(&memo), LNNOERROR);
    ASSERT_EQ(addText(memo, "Subject", expectedMemo(nextMemo).subject), LNNOERROR);
    ASSERT_EQ(memo.Save(), LNNOERROR);
    // Closed before the inspection, which opens the file by its path.
    EXPECT_EQ(database.Close(), LNNOERROR);
    // The new memo must be listed last, under the id it was given when saved.
    EXPECT_EQ(
        inspect(path)[QLatin1String("documents")].toArray().last()[QLatin1String("id")].toInteger(),
        memo.GetNoteID());
}

} // namespace
