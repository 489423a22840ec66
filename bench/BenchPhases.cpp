/*
 * Does the work that the benchmark times: two floors, plain reading and plain SQLite storing, and
 * the program's own listing and conversion to set against them. Helpers walk a tree for its
 * message files, find the fullest folder and build smaller trees to measure. Each measuring
 * function takes a folder, does its work in one call and returns its figures. They share no state
 * in memory, so each can run in a process of its own.
 */
#include "BenchPhases.h"

#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "core/RunNotifier.h"
#include "core/RunState.h"
#include "notes/NsfStoreSettings.h"
#include "store/FolderScan.h"
#include "store/FolderTree.h"
#include "store/ListingJob.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace benchphases {

namespace {

// The note store's settings for a database it writes: its page size, write-ahead log and
// the writer's own settings. The storage floor must pay what the store pays.
QByteArray storePragmas()
{
    // The page size has to come first: SQLite no longer changes it once the database is in WAL
    // mode.
    return "PRAGMA page_size = " + QByteArray::number(nsfsettings::kPageSize) +
           "; PRAGMA journal_mode = WAL; " + nsfsettings::writerPragmas();
}

/// Says nothing: the phases measure the work, not a terminal.
class SilentNotifier : public RunNotifier {
public:
    void appendLog(const QString &) override {}
    void message(const QString &, Icon, const QString &) override {}
};

// Replaces the content of bytes. A file that opens but fails while being read gives false too, so
// half a message is not counted; an empty file gives true.
bool readWhole(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

struct DbClose {
    void operator()(sqlite3 *db) const noexcept { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt *stmt) const noexcept { sqlite3_finalize(stmt); }
};

} // namespace

// Visits in the order the file system gives, which may differ between machines; callers that need
// a repeatable order go through messageFiles().
void forEachMessageFile(const QString &root, const std::function<void(const QString &path)> &visit)
{
    QDirIterator it(root, {QStringLiteral("*.eml")},
                    QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        visit(it.next());
}

QStringList messageFiles(const QString &root)
{
    QStringList files;
    forEachMessageFile(root, [&files](const QString &path) { files << path; });
    std::sort(files.begin(), files.end());
    return files;
}

// Counts only messages lying directly in a folder, not those in its subfolders. Of two equally
// full folders the one whose path sorts first wins, since the order of a QHash is not fixed.
// Without any message it returns root and a count of 0.
QString largestFolder(const QString &root, qint64 *count)
{
    QHash<QString, qint64> perFolder;
    forEachMessageFile(root,
                       [&](const QString &file) { ++perFolder[QFileInfo(file).absolutePath()]; });
    QString best = root;
    qint64 most = -1;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < best)) {
            best = it.key();
            most = it.value();
        }
    }
    if (count)
        *count = std::max<qint64>(most, 0);
    return best;
}

qint64 sampleTree(const QString &root, const QString &out, qint64 count)
{
    const QStringList files = messageFiles(root);
    if (files.isEmpty() || count <= 0)
        return 0;
    // 20,000 files and a count of 2,000 give step 10 and the indexes 9, 19 and so on to 19,999.
    // With fewer files than the count, step 1 takes them all.
    const qint64 step = std::max<qint64>(1, files.size() / count);
    const QDir rootDir(root);
    qint64 placed = 0;
    // The division rounds down, so there can be more candidates than wanted: 25,000 files for a
    // count of 2,000 give step 12 and 2,083 candidates, and the second condition stops at 2,000.
    for (qint64 i = step - 1; i < files.size() && placed < count; i += step) {
        const QString relative = rootDir.relativeFilePath(files.at(i));
        const QString target = out + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A hard link needs no second copy of the data but fails across file systems; then the
        // file is copied. A file that allows neither is not counted.
        if (::link(QFile::encodeName(files.at(i)).constData(),
                   QFile::encodeName(target).constData()) == 0 ||
            QFile::copy(files.at(i), target))
            ++placed;
    }
    return placed;
}

qint64 smallMessageTree(const QString &source, const QString &out, qint64 count, int folders)
{
    const QStringList files = messageFiles(source);
    if (files.isEmpty() || count <= 0 || folders <= 0)
        return 0;
    qint64 placed = 0;
    for (qint64 i = 0; i < count; ++i) {
        // With 5 folders, message 7 goes to folder-3 (7 % 5 + 1) and its name starts with 00007.
        const QString folder = out + QStringLiteral("/folder-%1").arg(i % folders + 1);
        QDir().mkpath(folder);
        // A number first keeps the names unique however often a message comes round.
        const QString target = folder + QStringLiteral("/%1-%2")
                                            .arg(i, 5, 10, QLatin1Char('0'))
                                            .arg(QFileInfo(files.at(i % files.size())).fileName());
        if (QFile::copy(files.at(i % files.size()), target))
            ++placed;
    }
    return placed;
}

qint64 warmPageCache(const QStringList &files)
{
    qint64 total = 0;
    QByteArray bytes;
    for (const QString &file : files) {
        if (readWhole(file, &bytes))
            total += bytes.size();
    }
    return total;
}

PhaseFigures readEveryFile(const QString &root)
{
    PhaseFigures figures;
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    // The walk through the folders is part of the measured time. Unreadable files lower the
    // message count but do not fail the phase.
    forEachMessageFile(root, [&](const QString &file) {
        if (!readWhole(file, &bytes))
            return;
        ++figures.messages;
        figures.bytes += bytes.size();
    });
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    figures.ok = true;
    return figures;
}

PhaseFigures storeRawBytes(const QString &root, const QString &databasePath)
{
    PhaseFigures figures;
    QFile::remove(databasePath);
    QElapsedTimer clock;
    clock.start();
    sqlite3 *raw = nullptr;
    const int openRc = sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is tested: SQLite usually hands out a connection even when opening
    // fails, and that one holds the error text and must be closed too.
    std::unique_ptr<sqlite3, DbClose> db(raw);
    if (openRc != SQLITE_OK ||
        sqlite3_exec(db.get(), storePragmas().constData(), nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db.get(), "CREATE TABLE message (id INTEGER PRIMARY KEY, name TEXT, raw BLOB)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        figures.note = QString::fromUtf8(sqlite3_errmsg(db.get()));
        return figures;
    }
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr);
        return std::unique_ptr<sqlite3_stmt, StmtFinalize>(stmt);
    };
    auto begin = prepare("BEGIN");
    auto commit = prepare("COMMIT");
    auto insert = prepare("INSERT INTO message (name, raw) VALUES (?, ?)");

    QByteArray bytes;
    bool failed = false;
    forEachMessageFile(root, [&](const QString &file) {
        // The walk cannot be broken off from here, so after a failure the remaining files are just
        // passed over.
        if (failed || !readWhole(file, &bytes))
            return;
        const QByteArray name = QFile::encodeName(file);
        sqlite3_step(begin.get());
        sqlite3_reset(begin.get());
        // SQLITE_STATIC makes SQLite use name and bytes in place without a copy, so both must stay
        // unchanged until the insert has been stepped.
        sqlite3_bind_text(insert.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob64(insert.get(), 2, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_STATIC);
        const int rc = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        sqlite3_step(commit.get());
        sqlite3_reset(commit.get());
        if (rc != SQLITE_DONE) {
            figures.note = QString::fromUtf8(sqlite3_errmsg(db.get()));
            failed = true;
            return;
        }
        ++figures.messages;
        figures.bytes += bytes.size();
    });
    if (failed)
        return figures;
    // The conversion's time includes closing its database (the log folded back): so here.
    begin.reset();
    // All statements go before the connection: with one still open, sqlite3_close_v2 would put off
    // the real closing, and the measured time would miss it.
    commit.reset();
    insert.reset();
    sqlite3_exec(db.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    db.reset();
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    figures.ok = true;
    return figures;
}

PhaseFigures listFolder(const QString &folder)
{
    PhaseFigures figures;
    const QString folderPath = QFileInfo(folder).absoluteFilePath();
    forEachMessageFile(folder, [&](const QString &file) {
        const QFileInfo info(file);
        if (info.absolutePath() == folderPath)
            figures.bytes += info.size();
    });
    RunState state;
    SilentNotifier notifier;
    CEmlConverter converter;
    ListingJob job(state, notifier, converter);
    std::vector<MessageSummary> rows;
    state.tryBegin();
    QElapsedTimer clock;
    clock.start();
    const ListingJob::Result result = job.run(QStringList{folder}, 1, rows);
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    figures.messages = result.rows;
    // A folder that yields no rows counts as failed; unreadable messages only add a note.
    figures.ok = result.rows > 0 && !result.stopped;
    if (result.unreadable > 0)
        figures.note = QStringLiteral("%1 unreadable").arg(result.unreadable);
    return figures;
}

PhaseFigures convertTree(const QString &root, const QString &outFolder,
                         const QString &templateFolder, int prefetchDepth)
{
    PhaseFigures figures;
    // Added up before the clock starts, and over all messages found, including ones the run then
    // skips or fails to convert.
    forEachMessageFile(root, [&](const QString &file) { figures.bytes += QFileInfo(file).size(); });

    QElapsedTimer clock;
    clock.start();
    // As `eml2nsf convert` does it: the scan, every folder checked, the run.
    FolderTree tree;
    const ScanResult scan = ScanSourceFolder(tree, root);
    tree.SetCheck(scan.rootItem, true);
    RunState state;
    SilentNotifier notifier;
    CEmlConverter engine;
    ConversionRun run(tree, engine, state, notifier);
    run.setTemplateFolder(templateFolder);
    run.setPrefetchDepth(prefetchDepth);
    run.m_settings.m_nOutputMode = 0;
    run.m_settings.m_strOutputPath = outFolder;
    run.prepare();
    state.tryBegin();
    // Called directly, not through a worker thread started here, so the outcome and counts are
    // read once it has returned.
    const int walked = run.SaveThreadProc();
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;

    figures.messages = run.counts().saved;
    // Single failed or skipped messages leave this true and appear in the note. A run that did not
    // complete fails the phase, and its note replaces those counts.
    figures.ok = walked == 1 && run.outcome() == ConversionRun::Outcome::Completed;
    if (run.counts().failed || run.counts().skipped)
        figures.note = QStringLiteral("%1 failed, %2 skipped")
                           .arg(run.counts().failed)
                           .arg(run.counts().skipped);
    if (!figures.ok)
        figures.note = QStringLiteral("the run did not complete");
    return figures;
}

} // namespace benchphases
