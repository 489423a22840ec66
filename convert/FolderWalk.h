#pragma once

#include "convert/EarlierMemos.h"
#include "convert/MessagePrefetcher.h"
#include "core/RunNotifier.h"
#include "notes/LNStatus.h"
#include "store/EmlSourceFolder.h"
#include "store/FolderTree.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CEmlConverter;
class LNString;
class LNViewFolder;
struct MemoDraft;
class NsfRunJournal;
class RunState;

/// @short The walk of a conversion run: gives every visited folder of the tree a Notes
/// folder at the same place in the hierarchy and files one memo per message in it.
///
/// The first item (the root) is visited whatever its check, every later item only when it
/// reads as checked, in depth-first order. The running flag is polled before each item
/// and each file; a Stop ends the walk there. The next messages of a folder are read and
/// parsed on threads of their own while the store writes the last one; memos keep the order.
class FolderWalk {
public:
    /// What became of the messages the walk reached.
    struct Counts {
        qint64 saved = 0;   ///< memo saved and filed
        qint64 failed = 0;  ///< read, but the memo could not be made or stored
        qint64 skipped = 0; ///< could not be read at all
        /// Saved, but with something the memo could not keep as the message held it
        /// (each logged); counted among the saved too.
        qint64 warnings = 0;
        /// Found stored already, by an earlier run into the same folder: not stored again.
        qint64 present = 0;
        qint64 done() const { return saved + present + failed + skipped; }
    };

    /// One message (or folder) that failed or was saved with a warning: the file and why.
    struct Problem {
        enum class Kind { Skipped, Failed, Warning };
        Kind kind = Kind::Failed;
        QString path;
        QString reason;
    };
    /// Problems kept for the closing list of a run; the rest are only counted, so a run
    /// of a million damaged files keeps its memory.
    static constexpr int kMaxProblemsKept = 1000;

    /// Memos of one folder are committed together, a batch closed after this many memos,
    /// this many bytes of messages, or this long since its first memo, whichever comes
    /// first; and always at the folder's end, before a stop and before any other outcome
    /// is logged. A memo is logged and counted as saved only once its batch is committed.
    static constexpr int kBatchMemos = 256;
    /// Half the store's page cache: the batch's pages stay in it until the commit.
    static constexpr qint64 kBatchBytes = 1536 * 1024;
    static constexpr qint64 kBatchMilliseconds = 20;

    /// `prefetchDepth` 0 parses each message on the walk's own thread.
    FolderWalk(const FolderTree &tree, CEmlConverter &engine, RunState &state,
               RunNotifier &notifier, int prefetchDepth = -1);
    virtual ~FolderWalk();
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    /// The walk, from `item` (the tree's root item) to the end of the tree or a Stop.
    void SaveCheckedFolders(FolderTree::Item item, LNViewFolder &folder);
    /// The Notes folder name of an item: see notesFolderName.
    QString GetNotesFolderName(FolderTree::Item item) const;
    /// Converts the messages of one item's source folder into memos filed in `folder`.
    void SaveFolderMessages(FolderTree::Item item, LNViewFolder &folder);

    /// The Notes folder name for the texts of the items from the root down: each text
    /// cut to its last path component, joined by "\" (the Notes nesting mark). A root of
    /// "/" contributes nothing. A "\" inside one folder's own name would nest a folder
    /// that does not exist on disk, so it becomes U+FF3C FULLWIDTH REVERSE SOLIDUS. Bytes
    /// of a name that are not valid UTF-8 are read as windows-1252 ("%XX" where that has
    /// no character), so such names stay readable and distinct.
    static QString notesFolderName(const QStringList &pathTexts);

    /// The number of message entries in the folders the walk will visit from `first`, as
    /// the tree reads now: the total for a progress display.
    qint64 countMessages(FolderTree::Item first) const;

    /// Fallback names ("Folder #1", "Folder #2" ...) used so far; the run resets it.
    int m_nFolderCounter = 0;

    const Counts &counts() const { return m_counts; }
    /// The first kMaxProblemsKept problems, in the order they happened.
    const std::vector<Problem> &problems() const { return m_problems; }
    /// All problems, including those not kept.
    qint64 problemCount() const { return m_problemCount; }
    /// True when a Stop ended the walk before it reached the end.
    bool wasStopped() const { return m_stopped; }
    /// The store's status when a failure that every further write would repeat (a full
    /// disk, a database that became read-only) ended the walk; LNNOERROR otherwise.
    LNSTATUS fatalStatus() const { return m_fatalStatus; }
    /// Total for the progress reports (RunNotifier::conversionProgress).
    void setProgressTotal(qint64 total) { m_progressTotal = total; }

    /// With a journal, each memo is saved with its source record, each failure is
    /// recorded, and a message whose raw bytes an earlier run stored in the same Notes
    /// folder is counted as present instead of stored again. Memos are matched to files
    /// one to one, so two identical files still make two memos. A file that changed
    /// since its memo was stored (same path, other bytes) gets a new memo in place of
    /// that one, and once a folder is walked whole, an earlier memo left over of a file
    /// it stored or found is removed (see EarlierMemos); each says so in a line.
    void setJournal(NsfRunJournal *journal) { m_journal = journal; }
    /// Tries only these files (paths relative to the source root), and every file of a
    /// folder among them; folders with none of them are not visited.
    void setRetryOnly(const QList<QByteArray> &paths);
    /// Files an earlier run ran out of memory on (paths relative to the source root), with
    /// the reason it recorded: each fails again with that line, without being read.
    void setOutOfMemoryBefore(QHash<QByteArray, QString> reasons);

protected:
    /// The store calls that yield a folder object; tests make them fail.
    virtual LNSTATUS getViewFolder(const LNString &name, LNViewFolder *folder);
    virtual LNSTATUS createFolder(const LNString &name, LNViewFolder *folder);

private:
    bool stopRequested();
    void openNotesFolder(const QString &name, LNViewFolder &folder);
    QString fallbackFolderName();
    /// The Notes folder for the source folder `sourcePath`: `computed`, unless another
    /// source folder of this walk has that name already; then the name gets " (2)",
    /// " (3)" ... and a log line, and the folders below follow it.
    QString uniqueFolderName(const QString &computed, const QString &sourcePath);
    void log(const QString &line);
    void addProblem(Problem::Kind kind, const QString &path, const QString &reason);
    /// A failure or skip: listed as addProblem does, and recorded in the journal, if there
    /// is one, under its path relative to the source root.
    void addFailure(Problem::Kind kind, const QString &path, const QByteArray &relativePath,
                    const QString &reason);
    /// A message file that could not be read: counted, logged, listed and recorded.
    void skipUnreadable(const QString &filePath, const QByteArray &relativePath,
                        const QString &error);
    bool retryVisits(const QByteArray &relativeFolder) const;
    bool retryTakes(const QByteArray &relativeFolder, const QByteArray &relativeFile) const;
    /// The entries of a folder the walk tries.
    QList<EmlSourceFolder::Entry> wantedEntries(const QByteArray &relativeFolder,
                                                QList<EmlSourceFolder::Entry> entries) const;
    void reportProgress();
    /// A stored memo whose batch is not committed yet: what to say once it is.
    struct PendingMemo {
        QString filePath;
        QByteArray relativePath;
        QByteArray sha256;
        QString caption;
        QString savedLine;
        QStringList warnings;
        bool replacedEarlier = false; ///< it takes the place of an earlier memo of the file
    };
    /// Stores the memo of a message; it is logged and counted by commitBatch().
    void storeMemo(const MemoDraft &draft, const QString &filePath, const QByteArray &relativePath,
                   const MessagePrefetcher::Prepared &prepared, LNViewFolder &folder);
    bool batchIsDue() const;
    /// Commits the open batch and logs and counts its memos: as saved once committed, as
    /// failed when the commit failed; the held lines before them.
    void commitBatch();
    /// A line about a file that needed no storing ("... is in the database already"),
    /// held to go over with the lines after it: a rerun that finds a whole folder stored
    /// would otherwise hand the window one line per file, and each hand-over waits for
    /// the user-interface thread (on a busy machine, for a processor as well).
    void holdLine(const QString &line);
    /// Hands the held lines on; before anything else is logged.
    void flushHeldLines();
    void detailLog(const QString &line);
    void memoFailed(const QString &caption, const QString &filePath, const QByteArray &relativePath,
                    LNSTATUS status, const QString &error);
    /// After a folder walked whole: its stale memos out (see EarlierMemos::stale).
    void removeStaleMemos(LNViewFolder &folder, const QString &folderPath);
    /// The entries left once those an earlier run ran out of memory on are failed.
    QList<EmlSourceFolder::Entry> withoutOutOfMemoryBefore(const QString &folderPath,
                                                           const QByteArray &relativeFolder,
                                                           QList<EmlSourceFolder::Entry> entries);

    const FolderTree &m_tree;
    CEmlConverter &m_engine;
    RunState &m_state;
    RunNotifier &m_notifier;
    std::unique_ptr<MessagePrefetcher> m_prefetcher;
    NsfRunJournal *m_journal = nullptr;
    bool m_retryOnly = false;
    QSet<QByteArray> m_retryPaths;   ///< files, and folders failed as a whole
    QSet<QByteArray> m_retryFolders; ///< folders holding any of them
    QHash<QByteArray, QString> m_outOfMemoryBefore;
    /// Memos of the current Notes folder that earlier runs made.
    EarlierMemos m_storedEarlier;
    Counts m_counts;
    std::vector<Problem> m_problems;
    qint64 m_problemCount = 0;
    bool m_stopped = false;
    LNSTATUS m_fatalStatus = LNNOERROR;
    qint64 m_progressTotal = 0;
    std::vector<PendingMemo> m_batch;
    qint64 m_batchBytes = 0;
    bool m_batchOpen = false;
    QElapsedTimer m_batchClock;
    std::vector<RunNotifier::LogLine> m_heldLines; ///< in order, before the batch's memos
    QElapsedTimer m_heldClock;                     ///< since the first held line

    struct Renamed {
        QString sourcePath, original, name;
    };
    QHash<QString, QString> m_sourceOfFolder; ///< Notes folder name -> its source folder
    std::vector<Renamed> m_renamed;
};
