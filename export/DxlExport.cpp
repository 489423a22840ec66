/*
 * Exports one database of memos into a folder of DXL files, together with the agent, README and
 * manifest used to import them. DxlExport::run() makes a Run for a single pass: it opens the
 * database, prepares the output folder, then takes each folder in turn and the unfiled memos last.
 * Memos are read in order on the calling thread, staged ahead of their turn, and written one after
 * another into the file in hand, which is split into parts when it grows too large. Finished files
 * collect in m_files, from which the manifest is composed at the end. Failures of single memos are
 * counted and logged; a failed write or a stop ends the export.
 */
#include "export/DxlExport.h"

#include "core/RunNotifier.h"
#include "export/DxlFileNames.h"
#include "export/DxlImportKit.h"
#include "export/DxlOutputFile.h"
#include "export/DxlUnid.h"
#include "notes/NsfMemoReader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>

namespace {

const char kManifest[] = "manifest.json";
const char kAgentFile[] = "ImportIntoNotes.lss";
const char kReadmeFile[] = "README.txt";
// Nothing here writes this file; it is among the names accepted in an earlier export's folder, so
// its presence does not block a new export there.
const char kAgentLog[] = "ImportLog.txt";
// Written into the manifest and compared when a later run looks for an earlier export: changing it
// makes existing export folders be refused instead of replaced.
const char kFormat[] = "eml2nsf-dxl";

const char kFileHead[] = "<?xml version='1.0' encoding='utf-8'?>\n"
                         "<database xmlns='http://www.lotus.com/dxl' version='10.0'>\n";
// closeFile() adds this to every file it finishes, also when the export is stopped, so the XML
// stays well-formed.
const char kFileTail[] = "</database>\n";

// Each text ends with "Nothing was written", so this fits only failures met before the first
// output file is opened.
QString refusal(LNSTATUS status, const QString &path)
{
    switch (status) {
    case LNERR_IN_USE:
        return QStringLiteral("%1 is being written by another conversion; export it when that "
                              "run has ended. Nothing was written.")
            .arg(path);
    case LNERR_NOT_A_DATABASE:
        return QStringLiteral("%1 is not a database of this program. Nothing was written.")
            .arg(path);
    default:
        // Both texts go in through one arg() call, so a percent sign followed by a digit in the
        // path is not taken for a placeholder.
        return QStringLiteral("%1 could not be read: %2. Nothing was written.")
            .arg(path, QString::fromUtf8(LNGetErrorMessage(status)));
    }
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failure at any step
// leaves whatever stood at the path before. `error` is set only on failure and must not be null.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
}

// What the manifest says of one output file. The memo count grows as memos are written; size and
// digest are filled in by closeFile(), once the file's tail is in. An empty folder name stands for
// the unfiled memos.
struct WrittenFile {
    QString name;
    QString folder;
    qint64 memos = 0;
    qint64 bytes = 0;
    QByteArray sha256;
};

} // namespace

// The result goes into the manifest's "body" entry and to the README's composer.
QString dxlBodyShapeName(DxlBodyShape shape)
{
    return shape == DxlBodyShape::Mime ? QStringLiteral("mime") : QStringLiteral("richtext");
}

/// One export from start to end.
class DxlExport::Run {
public:
    // Options, notifier and stop callback are kept by reference and must outlive the Run. The
    // writer is handed the reader here, which relies on m_reader being declared before m_writer.
    Run(const Options &options, RunNotifier &notifier, const std::function<bool()> &keepGoing)
        : m_options(options), m_notifier(notifier), m_keepGoing(keepGoing),
          m_writer(m_reader, options.body)
    {
        m_stagers.setMaxThreadCount(stagingThreads());
    }

    // Meant to be called once per Run, since counters and file list are not reset. The steps
    // before `started` is set return early with an error; from the first folder on, every outcome
    // passes through endRead(), close() and writeKit().
    Result run()
    {
        const QString database = QFileInfo(m_options.database).absoluteFilePath();
        // Opening comes before the output folder is touched, so an unreadable database does not
        // cost the user an earlier export.
        if (const LNSTATUS status = m_reader.open(database)) {
            m_result.error = refusal(status, m_options.database);
            return m_result;
        }
        // The canonical path has symbolic links resolved, so the same database reached by another
        // route still matches the path in an earlier manifest. prepareOutDir() depends on it being
        // set.
        m_databasePath = QFileInfo(database).canonicalFilePath();
        if (!prepareOutDir())
            return m_result;
        if (const LNSTATUS status = m_reader.beginRead()) {
            m_result.error = refusal(status, m_options.database);
            return m_result;
        }
        m_result.started = true;
        QList<NsfMemoReader::Folder> folders;
        QList<std::int64_t> unfiled;
        LNSTATUS status = m_reader.title(&m_title);
        if (status == LNNOERROR)
            status = m_reader.folders(&folders);
        if (status == LNNOERROR)
            status = m_reader.unfiledDocuments(&unfiled);
        if (status != LNNOERROR) {
            m_result.error = refusal(status, m_options.database);
            return m_result;
        }
        // A memo filed in two folders counts twice here, as it is exported once for each of them.
        for (const NsfMemoReader::Folder &folder : folders)
            m_result.total += folder.documents;
        m_result.total += unfiled.size();
        m_notifier.showProgress(true);
        m_notifier.setProgressRange(0, m_result.total);

        bool going = true;
        for (qsizetype i = 0; going && i < folders.size(); ++i) {
            QList<std::int64_t> ids;
            // A folder that cannot be listed does not end the export: its memos count as failed
            // and the next folder follows.
            if (const LNSTATUS listed = m_reader.documentsOfFolder(folders[i].id, &ids)) {
                failFolder(folders[i].name, folders[i].documents, listed);
                continue;
            }
            // The index comes from the folder's place in the list, not from the files made so far:
            // if the second of three folders fails, the third still gets index 3.
            going = exportFolder(int(i) + 1, folders[i].name, ids);
        }
        // Index 0 and an empty name are kept for memos in no folder; real folders start at 1.
        // Without such memos no file is made for them.
        if (going && !unfiled.isEmpty())
            going = exportFolder(0, QString(), unfiled);
        m_reader.endRead();
        m_reader.close();
        m_notifier.showProgress(false);

        // Also runs after a stop or a failed write, so that the files completed until then are
        // still described by a manifest.
        const bool kitWritten = writeKit();
        m_result.complete = going && kitWritten && m_result.failed == 0;
        return m_result;
    }

private:
    void log(const QString &line) { m_notifier.appendLog(line); }

    // An empty callback means that the export cannot be stopped.
    bool stopRequested() const { return m_keepGoing && !m_keepGoing(); }

    /// Makes the output folder, or empties it when it holds an earlier export of this
    /// database; anything else in it is refused before a byte is written.
    bool prepareOutDir()
    {
        const QFileInfo info(m_options.outDir);
        if (info.exists() && !info.isDir()) {
            m_result.error = QStringLiteral("%1 is a file, not a folder. Nothing was written.")
                                 .arg(m_options.outDir);
            return false;
        }
        QDir dir(m_options.outDir);
        if (!info.exists()) {
            if (!QDir().mkpath(m_options.outDir)) {
                m_result.error = QStringLiteral("%1 could not be made. Nothing was written.")
                                     .arg(m_options.outDir);
                return false;
            }
            m_outDir = QDir(m_options.outDir).absolutePath();
            return true;
        }
        m_outDir = dir.absolutePath();
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (entries.isEmpty())
            return true;
        // An empty set, meaning no matching manifest, makes the loop below refuse at the first
        // entry.
        const QSet<QString> earlier = earlierExportFiles(dir);
        for (const QString &entry : entries) {
            const QFileInfo found(dir.filePath(entry));
            // isFile() follows symbolic links, so links need a test of their own: a link bearing
            // one of the expected names is refused too.
            if (!earlier.contains(entry) || !found.isFile() || found.isSymLink()) {
                m_result.error =
                    QStringLiteral("%1 is not empty and holds no earlier export of %2 (\"%3\" "
                                   "is not one of its files): name an empty or new folder. "
                                   "Nothing was written.")
                        .arg(m_options.outDir, m_options.database, entry);
                return false;
            }
        }
        // Deleting starts only after every entry has passed the check above. In a single loop, a
        // foreign file found late would be refused after part of the earlier export was already
        // gone.
        for (const QString &entry : entries) {
            if (!dir.remove(entry)) {
                m_result.error = QStringLiteral("%1: the earlier export's file %2 could not be "
                                                "removed")
                                     .arg(m_options.outDir, entry);
                return false;
            }
        }
        log(QStringLiteral("The earlier export of this database in %1 is replaced.").arg(m_outDir));
        return true;
    }

    /// The files of an earlier export of this database in `dir`, as its manifest names
    /// them; empty when the folder holds no such export.
    QSet<QString> earlierExportFiles(const QDir &dir) const
    {
        QFile file(dir.filePath(QString::fromLatin1(kManifest)));
        // A manifest of more than 64 MiB is not read into memory but treated as no manifest.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
            return {};
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        // Broken JSON gives an empty object, whose format is an empty string, so it ends here as
        // well. An export of a different database does not match either, and its files are kept.
        if (manifest.value(QLatin1String("format")).toString() != QLatin1String(kFormat) ||
            manifest.value(QLatin1String("database"))
                    .toObject()
                    .value(QLatin1String("file"))
                    .toString() != m_databasePath)
            return {};
        // These four are not in the manifest's own list of files, so they are added by hand; a
        // further file in the kit needs its name here, or the next export into the folder is
        // refused.
        QSet<QString> names{QString::fromLatin1(kManifest), QString::fromLatin1(kAgentFile),
                            QString::fromLatin1(kReadmeFile), QString::fromLatin1(kAgentLog)};
        for (const QJsonValue &entry : manifest.value(QLatin1String("files")).toArray()) {
            const QString name = entry.toObject().value(QLatin1String("name")).toString();
            // Only plain names of this folder: a manifest cannot make us delete elsewhere.
            if (!name.isEmpty() && !name.contains(QLatin1Char('/')) &&
                name != QLatin1String("..") && name != QLatin1String("."))
                names.insert(name);
        }
        return names;
    }

    // `memos` is the count the folder list gave, as the ids themselves are not known.
    void failFolder(const QString &folder, qint64 memos, LNSTATUS status)
    {
        m_result.failed += memos;
        log(QStringLiteral("Folder %1: its %2 memos could not be listed: %3")
                .arg(folder)
                .arg(memos)
                .arg(QString::fromUtf8(LNGetErrorMessage(status))));
    }

    // Starts the file for one part of a folder and makes it the file in hand. m_current is set
    // before open() because writeFailed() takes the name for its message from it.
    bool openFile(int index, const QString &folder, int part)
    {
        const QString name = dxl::fileNameFor(index, folder, part);
        m_file = std::make_unique<DxlOutputFile>(QDir(m_outDir).filePath(name));
        m_current = WrittenFile{name, folder, 0, 0, {}};
        if (!m_file->open()) {
            writeFailed();
            return false;
        }
        m_file->write(kFileHead);
        return true;
    }

    // Ends the file in hand and enters it in m_files. Only files that finish() accepted get there,
    // so the manifest names no partial file.
    bool closeFile()
    {
        m_file->write(kFileTail);
        if (!m_file->finish()) {
            writeFailed();
            return false;
        }
        // Size and digest are taken after finish(), so that they cover the tail as well.
        m_current.bytes = m_file->bytes();
        m_current.sha256 = m_file->sha256Hex();
        m_files.append(m_current);
        m_result.files = int(m_files.size());
        m_notifier.appendDetailLog(QStringLiteral("%1: %2 memos of folder \"%3\"")
                                       .arg(m_current.name)
                                       .arg(m_current.memos)
                                       .arg(m_current.folder));
        m_file.reset();
        return true;
    }

    /// A write failed (a full disk, a lost folder): the file in hand goes, the files
    /// before it are complete, the export ends.
    void writeFailed()
    {
        // The reason must be fetched before reset() destroys the file object that holds it.
        const QString reason = m_file->error();
        m_file->discard();
        m_file.reset();
        m_result.error = QStringLiteral("%1 could not be written (%2); it was removed. The %3 "
                                        "files before it are complete.")
                             .arg(m_current.name, reason)
                             .arg(m_files.size());
        log(m_result.error);
    }

    QString memoName(const NsfMemoReader::Memo &memo) const
    {
        if (!memo.sourcePath.isEmpty())
            return QStringLiteral("memo %1 (%2)")
                .arg(memo.noteId)
                .arg(QString::fromUtf8(memo.sourcePath));
        return QStringLiteral("memo %1").arg(memo.noteId);
    }

    /// Exports the memos of one folder into its files; false when the export must end.
    bool exportFolder(int index, const QString &folder, const QList<std::int64_t> &ids)
    {
        int part = 1;
        // The file is opened before any memo is read, so an empty folder still yields a file, with
        // head and tail and no memos.
        if (!openFile(index, folder, part))
            return false;
        // Kept across all parts of the folder, so a repeated memo is recognised even when its twin
        // went into an earlier file.
        QHash<QByteArray, int> seen; // the universal ids of this folder so far
        std::deque<Ahead> ahead;
        qint64 aheadBytes = 0;
        qsizetype next = 0;
        // Memos are read in order on this thread, the reader's own, and staged on the
        // pool while the memos before them are written; each is written in its turn, so
        // the files are the same as one memo at a time would make them.
        const auto readAhead = [&] {
            // The size is tested before a memo is read, so the last one may overshoot: with 3 MiB
            // held another memo is still read, and if that holds 3 MiB too, reading pauses at 6
            // MiB until memos are written.
            while (next < ids.size() && qsizetype(ahead.size()) < kMemosAhead &&
                   (ahead.empty() || aheadBytes < kBytesAhead)) {
                Ahead entry;
                entry.id = ids[next++];
                entry.status = m_reader.readMemo(entry.id, &entry.memo);
                // A memo that could not be read still takes its place in the queue, without a
                // future, so its failure is logged in order.
                if (!entry.status) {
                    // A SHA-256 digest is 32 bytes long; with anything else stored, the digest is
                    // computed from the memo's content instead.
                    const bool fromSource = entry.memo.sourceSha256.size() == 32;
                    const QByteArray digest = fromSource ? entry.memo.sourceSha256
                                                         : DxlMemoWriter::contentDigest(entry.memo);
                    // Equal memos in one folder get occurrences 0, 1, 2 and so on, which enter
                    // their ids. Counting here, in reading order, rather than in the pooled job
                    // keeps the ids independent of which thread finishes first.
                    const int occurrence = seen[digest]++;
                    const QByteArray unid = fromSource
                                                ? dxl::unidFromSource(digest, folder, occurrence)
                                                : dxl::unidFromContent(digest, folder, occurrence);
                    // Shared because the pool needs a copyable job and std::promise can only be
                    // moved.
                    auto promise = std::make_shared<std::promise<DxlMemoWriter::Staged>>();
                    entry.staged = promise->get_future();
                    // The job owns a copy of the memo: the queue entry is moved, and after a stop
                    // it may be gone before the job runs. stage() can run on several threads at
                    // once, also while write() runs on this one, so it must not change unguarded
                    // state of the writer.
                    const auto job = [this, promise, memo = entry.memo, unid] {
                        promise->set_value(m_writer.stage(memo, unid));
                    };
                    // Composing a MIME message is what is worth a thread; a rich-text
                    // memo is staged faster than it is handed over.
                    if (m_options.body == DxlBodyShape::Mime)
                        m_stagers.start(job);
                    else
                        job();
                }
                entry.heldBytes = heldBytes(entry.memo);
                aheadBytes += entry.heldBytes;
                ahead.push_back(std::move(entry));
            }
        };
        for (;;) {
            readAhead();
            if (ahead.empty())
                break;
            // Asked once per memo, before it is written, so a stop never cuts a memo in half.
            // Memos staged ahead are dropped unwritten.
            if (stopRequested()) {
                m_result.stopped = true;
                m_result.error = QStringLiteral("The export was stopped.");
                // The memos written so far are kept as a complete file. Should closing fail,
                // writeFailed() replaces the error text with its own.
                closeFile();
                return false;
            }
            Ahead entry = std::move(ahead.front());
            ahead.pop_front();
            // Subtracts the very figure that was added on reading, so the sum returns to 0 when
            // the queue is empty.
            aheadBytes -= entry.heldBytes;
            const NsfMemoReader::Memo &memo = entry.memo;
            // Counted before the outcome is known, so memos that fail move the progress on too.
            ++m_done;
            if (const LNSTATUS status = entry.status) {
                ++m_result.failed;
                log(QStringLiteral("Folder %1: memo %2 could not be read: %3")
                        .arg(folder)
                        .arg(entry.id)
                        .arg(QString::fromUtf8(LNGetErrorMessage(status))));
                progress();
                continue;
            }
            // Tested before writing, so a new part is opened only when a memo is waiting for it:
            // with a limit of 2, five memos give files of 2, 2 and 1, and four give exactly two.
            // The size limit applies only once the file holds a memo; a memo too large by itself
            // gets a file of its own instead of leaving an empty one behind.
            if (m_current.memos >= m_options.maxMemosPerFile ||
                (m_current.memos > 0 &&
                 m_file->bytes() + DxlMemoWriter::estimatedBytes(memo) > kMaxFileBytes)) {
                if (!closeFile() || !openFile(index, folder, ++part))
                    return false;
            }
            // The place to return to if this memo fails halfway.
            const qint64 mark = m_file->bytes();
            // get() waits until the pool has staged this memo; that wait is what keeps the files
            // in reading order.
            if (!m_writer.write(entry.staged.get(), *m_file)) {
                // write() fails for two reasons. If the file itself failed, nothing more can be
                // written and the export ends; otherwise only this memo is at fault, and its
                // partial output is cut off so that the file stays usable.
                if (m_file->failed()) {
                    writeFailed();
                    return false;
                }
                m_file->rollback(mark);
                ++m_result.failed;
                log(QStringLiteral("Folder %1: %2 could not be exported: %3")
                        .arg(folder, memoName(memo), m_writer.error()));
                progress();
                continue;
            }
            ++m_current.memos;
            ++m_result.memos;
            for (const QString &detail : m_writer.details())
                m_notifier.appendDetailLog(
                    QStringLiteral("Folder %1: %2: %3").arg(folder, memoName(memo), detail));
            // A memo exported with changes counts once in `changed`, however many lines it logs.
            if (!m_writer.changes().isEmpty()) {
                ++m_result.changed;
                for (const QString &change : m_writer.changes())
                    log(QStringLiteral("Folder %1: %2: %3").arg(folder, memoName(memo), change));
            }
            progress();
        }
        return closeFile();
    }

    /// About how many bytes of memory a memo read ahead holds.
    static qint64 heldBytes(const NsfMemoReader::Memo &memo)
    {
        qint64 bytes = 0;
        for (const NsfMemoReader::Item &item : memo.items) {
            // QString holds UTF-16, two bytes per unit; the raw bytes of an item count as they
            // are.
            for (const QString &value : item.values)
                bytes += value.size() * 2;
            bytes += item.raw.size();
        }
        return bytes;
    }

    void progress()
    {
        m_notifier.setProgressPos(m_done);
        m_notifier.conversionProgress(m_done, m_result.total);
    }

    /// manifest.json, the agent and its README, written whole or not at all.
    bool writeKit()
    {
        QJsonArray files;
        for (const WrittenFile &file : m_files) {
            files.append(QJsonObject{{QStringLiteral("name"), file.name},
                                     {QStringLiteral("folder"), file.folder},
                                     {QStringLiteral("memos"), file.memos},
                                     {QStringLiteral("bytes"), file.bytes},
                                     {QStringLiteral("sha256"), QString::fromLatin1(file.sha256)}});
        }
        // A stop and a failed write both leave an error text, so either one marks the manifest as
        // incomplete, as does a single failed memo.
        const bool complete = m_result.error.isEmpty() && m_result.failed == 0;
        const QJsonObject manifest{
            {QStringLiteral("format"), QString::fromLatin1(kFormat)},
            {QStringLiteral("database"), QJsonObject{{QStringLiteral("title"), m_title},
                                                     {QStringLiteral("file"), m_databasePath}}},
            {QStringLiteral("exported"),
             QDateTime::currentDateTime()
                 .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                 .toString(Qt::ISODate)},
            {QStringLiteral("body"), dxlBodyShapeName(m_options.body)},
            {QStringLiteral("memos"), m_result.memos},
            {QStringLiteral("complete"), complete},
            {QStringLiteral("files"), files}};
        const QDir dir(m_outDir);
        QString error;
        // The manifest comes last and && stops at the first failure, so a new manifest appears
        // only when agent and README are in place.
        const bool ok = writeWhole(dir.filePath(QString::fromLatin1(kAgentFile)),
                                   dxl::importAgent(QDir::toNativeSeparators(m_outDir)), &error) &&
                        writeWhole(dir.filePath(QString::fromLatin1(kReadmeFile)),
                                   dxl::importReadme(dxlBodyShapeName(m_options.body)), &error) &&
                        writeWhole(dir.filePath(QString::fromLatin1(kManifest)),
                                   QJsonDocument(manifest).toJson(QJsonDocument::Indented), &error);
        if (!ok) {
            const QString line =
                QStringLiteral("%1 could not be written; without it the agent cannot import the "
                               "%2 complete files.")
                    .arg(error)
                    .arg(m_files.size());
            // An earlier error is the more telling one and stays in the result; the kit's failure
            // is then only logged.
            if (m_result.error.isEmpty())
                m_result.error = line;
            log(line);
        }
        return ok;
    }

    const Options &m_options;
    RunNotifier &m_notifier;
    const std::function<bool()> &m_keepGoing;
    /// A memo read, and staged on the pool, before its turn to be written.
    struct Ahead {
        std::int64_t id = 0;
        LNSTATUS status = 0;
        NsfMemoReader::Memo memo;
        std::future<DxlMemoWriter::Staged> staged;
        qint64 heldBytes = 0;
    };
    /// Enough memos ahead to keep the pool busy; staged memos hold about three times
    /// their text, so the bytes ahead keep memory flat when texts are large.
    static constexpr qsizetype kMemosAhead = 64;
    static constexpr qint64 kBytesAhead = 4LL * 1024 * 1024;

    // Leaves one processor to the reading and writing thread, within 1 to 3: one processor gives 1
    // thread, four give 3, sixteen still 3.
    static int stagingThreads() { return std::clamp(QThread::idealThreadCount() - 1, 1, 3); }

    NsfMemoReader m_reader;
    DxlMemoWriter m_writer;
    /// Declared after the writer: its end waits for the staging it runs to finish.
    QThreadPool m_stagers;
    Result m_result;
    QString m_databasePath;
    QString m_outDir;
    QString m_title;
    QList<WrittenFile> m_files;
    std::unique_ptr<DxlOutputFile> m_file;
    WrittenFile m_current;
    // Runs across all folders, not per folder, to match the range set from the total.
    qint64 m_done = 0;
};

DxlExport::DxlExport(Options options, RunNotifier &notifier)
    : m_options(std::move(options)), m_notifier(notifier)
{
}

DxlExport::Result DxlExport::run()
{
    // The temporary Run is destroyed after its result has been returned, and this waits for any
    // staging jobs still in the pool, so after a stop the call may return a little later.
    return Run(m_options, m_notifier, m_keepGoing).run();
}
