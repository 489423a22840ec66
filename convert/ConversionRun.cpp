#include "convert/ConversionRun.h"

#include "convert/CEmlConverter.h"
#include "convert/OutOfMemory.h"
#include "convert/SourceVerifier.h"
#include "convert/VerifyReport.h"
#include "core/ProgramFiles.h"
#include "core/RunNotifier.h"
#include "core/RunState.h"
#include "notes/LNDatabase.h"
#include "notes/LNNote.h"
#include "notes/LNNotesSession.h"
#include "notes/LNString.h"
#include "notes/NsfNewDatabase.h"
#include "notes/NsfRunJournal.h"
#include "store/FileNameCodec.h"
#include "store/LogText.h"
#include "store/OutputTarget.h"
#include "store/SourcePaths.h"

#include <QDir>

#include <cerrno>
#include <system_error>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QChar kPathSeparator = QLatin1Char('/');
// The run folder and its database hold mail: for their owner's eyes only.
constexpr mode_t kRunFolderMode = 0700;

QString withSeparator(QString folder)
{
    if (!folder.endsWith(kPathSeparator))
        folder += kPathSeparator;
    return folder;
}

QString statusText(LNSTATUS status)
{
    return QStringLiteral("%1 (status %2)")
        .arg(QString::fromUtf8(LNGetErrorMessage(status)))
        .arg(status);
}

/// Keeps the worker-alive indication set while the run works. A run started by the
/// window's worker thread finds it set already, and leaves clearing it to that thread:
/// cleared here, it would read "no worker" while the thread is still being reaped, and a
/// start in that gap would set the running flag and then fail to get a worker.
class WorkerAliveScope {
public:
    explicit WorkerAliveScope(RunState &state) : m_state(state), m_wasAlive(state.isWorkerAlive())
    {
        m_state.setWorkerAlive(true);
    }
    ~WorkerAliveScope()
    {
        if (!m_wasAlive)
            m_state.setWorkerAlive(false);
    }
    WorkerAliveScope(const WorkerAliveScope &) = delete;
    WorkerAliveScope &operator=(const WorkerAliveScope &) = delete;

private:
    RunState &m_state;
    const bool m_wasAlive;
};

} // namespace

ConversionRun::ConversionRun(const FolderTree &tree, CEmlConverter &engine, RunState &state,
                             RunNotifier &notifier)
    : m_tree(tree), m_engine(engine), m_state(state), m_notifier(notifier)
{
}

ConversionRun::~ConversionRun() = default;

QString ConversionRun::templatePath() const
{
    return programfiles::locate(QLatin1String(kTemplateFileName), m_templateFolder);
}

QString ConversionRun::runFolderName(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return QLatin1String(kRunFolderPrefix) + QString::asprintf("%d-%d-%d-%d-%d-%d", d.day(),
                                                               d.month(), d.year(), t.hour(),
                                                               t.minute(), t.second());
}

QString ConversionRun::countsLine(const FolderWalk::Counts &counts)
{
    // The warnings part appears only when there are any, so the line most runs end with
    // stays as scripts already read it.
    const QString warnings = counts.warnings > 0
                                 ? QStringLiteral(" (%1 with warnings)").arg(counts.warnings)
                                 : QString();
    const QString present =
        counts.present > 0 ? QStringLiteral(", %1 already present").arg(counts.present) : QString();
    return QStringLiteral("Saved %1 %2%3%4, %5 failed, %6 skipped.")
        .arg(counts.saved)
        .arg(counts.saved == 1 ? QStringLiteral("message") : QStringLiteral("messages"))
        .arg(warnings, present)
        .arg(counts.failed)
        .arg(counts.skipped);
}

void ConversionRun::log(const QString &line)
{
    m_notifier.appendLog(line);
}

void ConversionRun::prepare()
{
    m_bExistingNsf = m_settings.m_nOutputMode == 1;
    // A fresh session for every run. Neither call can fail: the store needs no set-up
    // of its own, and the calls keep the order a session is used in.
    (void)m_engine.m_session.Term(false);
    (void)m_engine.m_session.Initialize(800, 0, nullptr, true, nullptr);
    m_engine.m_bHtmlBody = m_settings.m_nBodyFormat == 1 ? 1 : 0;
}

bool ConversionRun::createRunFolder(QString *folder, QString *reason)
{
    const QString parent = withSeparator(m_settings.m_strOutputPath);
    const QString base = parent + runFolderName(m_engine.now());
    // mkdir either makes a new folder or fails: a folder that exists already (a run
    // started in the same second) is never shared, so no run writes over another's.
    for (int attempt = 1; attempt <= kMaxRunFolderAttempts; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QStringLiteral("_%1").arg(attempt);
        if (::mkdir(FileNameCodec::encode(candidate).constData(), kRunFolderMode) == 0) {
            *folder = candidate;
            return true;
        }
        if (errno != EEXIST) {
            *reason =
                QStringLiteral("the output folder %1 could not be created (%2)")
                    .arg(candidate, QString::fromStdString(
                                        std::error_code(errno, std::generic_category()).message()));
            return false;
        }
    }
    *reason = QStringLiteral("no free run folder name in %1").arg(parent);
    return false;
}

void ConversionRun::removeLeftovers()
{
    // A run killed while it made its database leaves a hidden part file (and its
    // journal) in its run folder and no database: those of ours no living run holds are
    // removed, and the run folder with them when nothing else is in it.
    const QString parent = withSeparator(m_settings.m_strOutputPath);
    const QStringList runFolders =
        QDir(parent).entryList({QLatin1String(kRunFolderPrefix) + QLatin1Char('*')},
                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : runFolders) {
        const QString folder = parent + name;
        if (NsfNewDatabase::removeStaleParts(folder, QLatin1String(kDatabaseFileName)) == 0)
            continue;
        const bool folderRemoved = ::rmdir(FileNameCodec::encode(folder).constData()) == 0;
        log(QStringLiteral("Removed the unfinished database of an interrupted run in %1%2.")
                .arg(LogText::oneLine(folder),
                     folderRemoved ? QStringLiteral(", and its empty folder") : QString()));
    }
}

int ConversionRun::abort(LNNotesSession &threadSession, Opening opening, const QString &reason)
{
    const bool creating = opening == Opening::Creating;
    m_notifier.message(QLatin1String(creating ? kAbortMessage : kNotOpenedMessage));
    (void)threadSession.TermThread(); // per-thread set-up is empty; it cannot fail
    log(QLatin1String(creating ? kAbortLogLine : kNotOpenedLogLine) + QLatin1Char(' ') + reason);
    m_bExistingNsf = false;
    m_outcome = Outcome::Aborted;
    m_state.SetRunning(0);
    return 0;
}

int ConversionRun::SaveThreadProc()
{
    // Blocks of a megabyte or more (a large message, its decoded attachments) are mapped
    // for themselves and handed back when freed. By default the allocator raises that
    // bound after each such block and keeps the next ones in the heap of the thread
    // that parsed them, where they stay: every parsing thread then holds its own peak.
    // Measured on 20,000 messages: peak memory 54 MB to 42 MB, no slower. Set here and
    // not for the whole program: the listing, which parses each message once and keeps
    // nothing, was a few per cent slower with it.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Fixing that bound also fixes the free space a heap keeps at its top at the default
    // 128 KiB, so each message's heap was handed back when it was freed and faulted in
    // again for the next one: page faults and madvise were a fifth of the parsing
    // threads' time. A megabyte keeps an ordinary message's worth; large messages still
    // hand back everything when they get their turn. Measured on 20,000 messages: 0.91
    // of the time, peak memory 36.2 MB to 37.3 MB (2 MiB: no faster, 38 MB).
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    const WorkerAliveScope alive(m_state);
    m_outcome = Outcome::NotRun;
    m_counts = FolderWalk::Counts();
    m_problems.clear();
    m_problemCount = 0;
    m_databasePath.clear();
    m_checkLines.clear();
    m_everythingStored = false;

    LNNotesSession threadSession;
    (void)threadSession.InitThread(); // per-thread set-up is empty; it cannot fail
    LNCreateDatabaseOptions options;
    options.SetCopyDesignOnly(true);

    const QString chosenOutputPath = m_settings.m_strOutputPath;
    QString runFolder;
    QString databasePath;
    if (m_bExistingNsf) {
        databasePath = m_settings.m_strOutputPath;
    } else {
        removeLeftovers();
        QString reason;
        if (!createRunFolder(&runFolder, &reason))
            return abort(threadSession, Opening::Creating, reason + QLatin1Char('.'));
        m_settings.m_strOutputPath = withSeparator(runFolder);
        databasePath = m_settings.m_strOutputPath + QLatin1String(kDatabaseFileName);
    }
    // Paths go to the store as Unicode: narrowing them to a code page would turn a
    // name outside it into a different path.
    // Only a name that is entirely absent is made: a dangling link or a file that
    // cannot be reached is reported by the open below.
    struct stat st;
    const bool createAtPath = m_bExistingNsf && m_settings.m_bCreateMissingNsf &&
                              ::lstat(FileNameCodec::encode(databasePath).constData(), &st) != 0 &&
                              errno == ENOENT;
    const Opening opening = m_bExistingNsf && !createAtPath ? Opening::Opening : Opening::Creating;
    if (m_bExistingNsf) {
        // The database must not be one of the messages it is filled from, nor be reached
        // through a link or be a FIFO that would hold the open.
        outputtarget::Inputs inputs;
        inputs.sources << FileNameCodec::decode(
            sourcepaths::sourceRoot(m_tree.GetItemPathTexts(m_tree.GetRootItem())));
        if (const QString why =
                outputtarget::refusal(databasePath, outputtarget::Kind::Database, inputs);
            !why.isEmpty())
            return abort(threadSession, opening,
                         QStringLiteral("%1 %2.").arg(LogText::oneLine(databasePath), why));
    }
    LNSTATUS status;
    if (createAtPath) {
        log(QStringLiteral("Creating NSF Database."));
        status = m_engine.m_session.CreateDatabaseCopyOrReplica(
            LNStringTranslate(templatePath()), LNString(), LNStringTranslate(databasePath),
            LNString(), options, &m_engine.m_database, false);
    } else if (m_bExistingNsf) {
        log(QStringLiteral("Opening existing NSF Database."));
        status = m_engine.m_session.GetDatabase(LNStringTranslate(databasePath),
                                                &m_engine.m_database, LNString());
        // A file that is not one of our databases fails here; the run must not go on
        // as if it had a database to write into.
        if (status == LNNOERROR)
            status = m_engine.m_database.Open();
        if (status == LNNOERROR && m_engine.m_database.WasRecovered())
            log(QStringLiteral(
                "The database had a write left unfinished by a program that stopped "
                "mid-write; that write was undone, and everything saved before it is kept."));
    } else {
        log(QStringLiteral("Creating NSF Database."));
        status = m_engine.m_session.CreateDatabaseCopyOrReplica(
            LNStringTranslate(templatePath()), LNString(), LNStringTranslate(databasePath),
            LNString(), options, &m_engine.m_database, false);
    }
    if (status == LNNOERROR) {
        // Setting the title is the first write: a database that cannot be written is
        // found here rather than by every memo failing one after another.
        const LNSTATUS titleStatus = m_engine.m_database.SetTitle(LNString(kDatabaseTitle));
        if (titleStatus == LNERR_READ_ONLY || titleStatus == LNERR_DISK_FULL ||
            titleStatus == LNERR_NOT_OPEN || titleStatus == LNERR_IO) {
            (void)m_engine.m_database.Close(); // nothing was written; the title's status says why
            status = titleStatus;
        }
    }
    if (status != LNNOERROR) {
        if (!runFolder.isEmpty()) {
            ::rmdir(FileNameCodec::encode(runFolder).constData()); // only if it stayed empty
            m_settings.m_strOutputPath = chosenOutputPath;
        }
        if (status == LNERR_IN_USE)
            return abort(threadSession, opening,
                         QStringLiteral("%1 is in use by another conversion.").arg(databasePath));
        return abort(threadSession, opening,
                     statusText(status) + QStringLiteral(": ") + databasePath);
    }
    m_databasePath = databasePath;

    const FolderTree::Item root = m_tree.GetRootItem();
    m_notifier.showProgress(true);
    m_notifier.setProgressPos(0);
    m_notifier.startProgressTimer();

    FolderWalk walk(m_tree, m_engine, m_state, m_notifier, m_prefetchDepth);
    walk.m_nFolderCounter = 0;
    // The run records itself and where each memo came from, so a later run into the
    // same file stores only what is not there yet.
    NsfRunJournal journal(m_engine.m_database);
    const bool retry = m_settings.m_bRetryFailed;
    NsfRunStart start{m_engine.now(), sourcepaths::sourceRoot(m_tree.GetItemPathTexts(root)),
                      QLatin1String(m_engine.m_bHtmlBody ? "html" : "text")};
    if (retry)
        start.mode += QLatin1String(" retry");
    const LNSTATUS journalStatus = journal.Begin(start);
    if (journalStatus == LNNOERROR) {
        walk.setJournal(&journal);
    } else {
        log(QStringLiteral("Where each memo comes from cannot be recorded in this database: %1.")
                .arg(statusText(journalStatus)));
    }
    bool walkIt = true;
    if (retry) {
        QList<QByteArray> failures;
        const LNSTATUS listed =
            journalStatus == LNNOERROR ? journal.OpenFailures(&failures) : journalStatus;
        if (listed != LNNOERROR) {
            log(QStringLiteral("The failures of earlier runs cannot be read: %1.")
                    .arg(statusText(listed)));
            walkIt = false;
        } else {
            if (failures.isEmpty())
                log(QStringLiteral("No failed messages are recorded in this database: nothing "
                                   "to try again."));
            else
                log(QStringLiteral("Trying again %1 %2 that failed before.")
                        .arg(failures.size())
                        .arg(failures.size() == 1 ? QStringLiteral("file or folder")
                                                  : QStringLiteral("files or folders")));
            walk.setRetryOnly(failures);
            walkIt = !failures.isEmpty();
        }
    }
    if (!retry && journalStatus == LNNOERROR) {
        // Files an earlier run ran out of memory on are not tried again unasked.
        QHash<QByteArray, QString> reasons;
        if (journal.OpenFailureReasons(&reasons) == LNNOERROR) {
            for (auto it = reasons.begin(); it != reasons.end();)
                it = isOutOfMemoryReason(*it) ? std::next(it) : reasons.erase(it);
            walk.setOutOfMemoryBefore(std::move(reasons));
        }
    }
    LNViewFolder folder;
    if (walkIt) {
        walk.setProgressTotal(walk.countMessages(root));
        walk.SaveCheckedFolders(root, folder);
    }
    m_counts = walk.counts();
    if (journalStatus == LNNOERROR) {
        NsfRunTotals totals{m_counts.saved,   m_counts.present,  m_counts.failed,
                            m_counts.skipped, m_counts.warnings, walk.wasStopped()};
        totals.stopped = totals.stopped || walk.fatalStatus() != LNNOERROR;
        (void)journal.End(totals); // a store that fails here says so at Close below
    }
    m_problems = walk.problems();
    m_problemCount = walk.problemCount();

    const LNSTATUS closeStatus = m_engine.m_database.Close();
    // Did everything arrive? The folders of the run are listed again and each file's
    // bytes looked up in the closed database: an account the run does not write itself.
    // A file whose size and time are still those its memo recorded is not read again;
    // `verify` reads every file and also compares attachments. Right after the run that
    // is nearly every file, so the check runs on this thread: handing each file to a
    // reading thread and back cost more than looking at it (20,000 files: 0.3 s to 0.25 s).
    {
        SourceVerifier check(m_tree, {SourceVerifier::Depth::Quick, 0});
        const VerifyResult checked = check.verify(root, databasePath);
        m_checkLines = verifyreport::afterRun(checked);
        // By the check, not by the run's counts: a file this run could not read that an
        // earlier run stored is in the database all the same.
        m_everythingStored = checked.ok() && checked.totals.failed == 0 && !walk.wasStopped() &&
                             walk.fatalStatus() == LNNOERROR;
    }
    m_notifier.stopProgressTimer();
    m_notifier.showProgress(false);
    (void)threadSession.TermThread(); // per-thread set-up is empty; it cannot fail
    m_bExistingNsf = false;
    m_outcome = walk.wasStopped() || walk.fatalStatus() != LNNOERROR ? Outcome::Stopped
                                                                     : Outcome::Completed;
    m_state.SetRunning(0);

    if (closeStatus != LNNOERROR) {
        const QString name = databasePath.mid(databasePath.lastIndexOf(kPathSeparator) + 1);
        log(QStringLiteral("The database could not be closed cleanly: %1.")
                .arg(statusText(closeStatus)));
        log(QStringLiteral(
                "Its last changes are in the file %1-wal beside it: keep %1 together with "
                "%1-wal, and copy or move them only together.")
                .arg(name));
    }
    if (walk.fatalStatus() != LNNOERROR)
        log(QStringLiteral(
                "Saving process stopped early: the database cannot be written any more (%1).")
                .arg(statusText(walk.fatalStatus())));
    else if (walk.wasStopped())
        log(QStringLiteral("Saving process was stopped before all folders were saved."));
    const bool completed = m_outcome == Outcome::Completed;
    log(QLatin1String(completed ? kCompletedLogLine : kStoppedLogLine) +
        m_settings.m_strOutputPath);
    log(countsLine(m_counts));
    if (m_checkLogged) {
        for (const QString &line : m_checkLines)
            log(line);
    }
    if (completed) {
        // When some message was not newly stored (already there, failed, unreadable), the
        // box says so: "completed" alone reads as a full new copy.
        const bool allNew = m_counts.present == 0 && m_counts.failed == 0 && m_counts.skipped == 0;
        m_notifier.message(allNew ? QString::fromLatin1(kCompletedMessage)
                                  : QLatin1String(kCompletedMessage) + QLatin1Char(' ') +
                                        countsLine(m_counts));
    } else {
        m_notifier.message(QLatin1String(kStoppedMessage) + QLatin1Char(' ') +
                           countsLine(m_counts));
    }
    return 1;
}
