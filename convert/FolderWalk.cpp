#include "convert/FolderWalk.h"

#include "convert/CEmlConverter.h"
#include "convert/MemoDraft.h"
#include "convert/MessagePrefetcher.h"
#include "core/RunNotifier.h"
#include "core/RunState.h"
#include "notes/LNDatabase.h"
#include "notes/LNNote.h"
#include "notes/LNString.h"
#include "notes/NsfRunJournal.h"
#include "store/EmlSourceFolder.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"
#include "store/JoinPath.h"
#include "store/LogText.h"
#include "store/SourcePaths.h"

#include <algorithm>

namespace {

const QChar kNotesSeparator = QLatin1Char('\\');
const QChar kPathSeparator = QLatin1Char('/');
/// Stands in for a "\" inside one folder's own name, which would otherwise nest.
const QChar kEscapedBackslash = QChar(0xFF3C);

/// A failure that every further write would repeat: the walk ends instead of logging
/// the same failure for every message left.
bool endsTheWalk(LNSTATUS status)
{
    return status == LNERR_DISK_FULL || status == LNERR_READ_ONLY || status == LNERR_NOT_OPEN;
}

/// A folder name as a person reads it. A byte that is not part of valid UTF-8 (kept by
/// FileNameCodec as U+DC80..U+DCFF) would otherwise end up as "?" in the store, and
/// "M\xe4rz" and "M\xfcrz" would both be "M?rz": such bytes are read as windows-1252,
/// the code page old mail programs wrote names in, and one that has no character there
/// shows as "%XX".
QString readableName(const QString &part)
{
    QString out;
    out.reserve(part.size());
    for (const QChar c : part) {
        if (c.unicode() < 0xDC80 || c.unicode() > 0xDCFF) {
            out += c;
            continue;
        }
        // windows-1252: Latin-1 from 0xA0, its own characters in 0x80..0x9F (0: none).
        static constexpr char16_t kC1[32] = {
            0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
        const uint byte = c.unicode() - 0xDC00;
        const char16_t decoded = byte >= 0xA0 ? char16_t(byte) : kC1[byte - 0x80];
        if (decoded != 0)
            out += QChar(decoded);
        else
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

FolderWalk::FolderWalk(const FolderTree &tree, CEmlConverter &engine, RunState &state,
                       RunNotifier &notifier, int prefetchDepth)
    : m_tree(tree), m_engine(engine), m_state(state), m_notifier(notifier),
      m_prefetcher(std::make_unique<MessagePrefetcher>(
          engine, prefetchDepth < 0 ? MessagePrefetcher::kDefaultDepth : prefetchDepth))
{
}

FolderWalk::~FolderWalk() = default;

QString FolderWalk::notesFolderName(const QStringList &pathTexts)
{
    QString name;
    for (qsizetype i = 0; i < pathTexts.size(); ++i) {
        QString text = pathTexts.at(i);
        // "/home/me/Mail/" names the same folder as "/home/me/Mail"; "/" itself stays.
        while (text.size() > 1 && text.endsWith(kPathSeparator))
            text.chop(1);
        QString part = readableName(text.mid(text.lastIndexOf(kPathSeparator) + 1));
        part.replace(kNotesSeparator, kEscapedBackslash);
        name += part;
        if (i + 1 < pathTexts.size() && !name.isEmpty() && !name.endsWith(kNotesSeparator))
            name += kNotesSeparator;
    }
    return name;
}

QString FolderWalk::GetNotesFolderName(FolderTree::Item item) const
{
    return notesFolderName(m_tree.GetItemPathTexts(item));
}

LNSTATUS FolderWalk::getViewFolder(const LNString &name, LNViewFolder *folder)
{
    return m_engine.m_database.GetViewFolder(name, folder);
}

LNSTATUS FolderWalk::createFolder(const LNString &name, LNViewFolder *folder)
{
    return m_engine.m_database.CreateFolder(name, folder);
}

bool FolderWalk::stopRequested()
{
    if (m_fatalStatus != LNNOERROR)
        return true;
    if (m_state.GetRunning() == 0) {
        m_stopped = true;
        return true;
    }
    return false;
}

void FolderWalk::log(const QString &line)
{
    flushHeldLines();
    m_notifier.appendLog(line);
}

void FolderWalk::detailLog(const QString &line)
{
    flushHeldLines();
    m_notifier.appendDetailLog(line);
}

void FolderWalk::holdLine(const QString &line)
{
    if (m_heldLines.empty())
        m_heldClock.start();
    m_heldLines.push_back({line, true});
    // Held no longer than a batch would be, so a long rerun still shows its progress.
    if (qsizetype(m_heldLines.size()) >= kBatchMemos || m_heldClock.elapsed() >= kBatchMilliseconds)
        flushHeldLines();
}

void FolderWalk::flushHeldLines()
{
    if (m_heldLines.empty())
        return;
    std::vector<RunNotifier::LogLine> lines;
    lines.swap(m_heldLines);
    m_notifier.appendLogLines(lines);
}

void FolderWalk::addProblem(Problem::Kind kind, const QString &path, const QString &reason)
{
    ++m_problemCount;
    if (m_problems.size() < std::size_t(kMaxProblemsKept))
        m_problems.push_back({kind, path, reason});
}

void FolderWalk::addFailure(Problem::Kind kind, const QString &path, const QByteArray &relativePath,
                            const QString &reason)
{
    addProblem(kind, path, reason);
    if (!m_journal)
        return;
    // A failure that cannot be recorded (the disk that failed the memo, say) is still in
    // the log and the closing list.
    (void)m_journal->RecordProblem(kind == Problem::Kind::Skipped ? NsfProblemKind::Skipped
                                                                  : NsfProblemKind::Failed,
                                   relativePath, reason);
}

void FolderWalk::skipUnreadable(const QString &filePath, const QByteArray &relativePath,
                                const QString &error)
{
    ++m_counts.skipped;
    const QString reason = LogText::oneLine(error);
    log(QStringLiteral("Could not read %1: %2. Skipped.").arg(filePath, reason));
    addFailure(Problem::Kind::Skipped, filePath, relativePath, reason);
}

void FolderWalk::setRetryOnly(const QList<QByteArray> &paths)
{
    m_retryOnly = true;
    m_retryPaths = QSet<QByteArray>(paths.cbegin(), paths.cend());
    m_retryFolders.clear();
    for (const QByteArray &path : paths) {
        // A recorded path is a file or a whole folder; either way the folders down to it
        // are visited.
        for (qsizetype slash = path.lastIndexOf('/'); slash >= 0;
             slash = path.lastIndexOf('/', slash - 1)) {
            m_retryFolders.insert(path.left(slash));
            if (slash == 0)
                break;
        }
        m_retryFolders.insert(QByteArray()); // the root
    }
}

bool FolderWalk::retryVisits(const QByteArray &relativeFolder) const
{
    return !m_retryOnly || m_retryPaths.contains(relativeFolder) ||
           m_retryFolders.contains(relativeFolder);
}

bool FolderWalk::retryTakes(const QByteArray &relativeFolder, const QByteArray &relativeFile) const
{
    return !m_retryOnly || m_retryPaths.contains(relativeFolder) ||
           m_retryPaths.contains(relativeFile);
}

QList<EmlSourceFolder::Entry> FolderWalk::wantedEntries(const QByteArray &relativeFolder,
                                                        QList<EmlSourceFolder::Entry> entries) const
{
    if (!m_retryOnly)
        return entries;
    QList<EmlSourceFolder::Entry> wanted;
    for (EmlSourceFolder::Entry &entry : entries) {
        if (retryTakes(relativeFolder, sourcepaths::relativeFile(relativeFolder, entry.rawName)))
            wanted.append(std::move(entry));
    }
    return wanted;
}

void FolderWalk::setOutOfMemoryBefore(QHash<QByteArray, QString> reasons)
{
    m_outOfMemoryBefore = std::move(reasons);
}

QList<EmlSourceFolder::Entry>
FolderWalk::withoutOutOfMemoryBefore(const QString &folderPath, const QByteArray &relativeFolder,
                                     QList<EmlSourceFolder::Entry> entries)
{
    if (m_outOfMemoryBefore.isEmpty())
        return entries;
    QList<EmlSourceFolder::Entry> left;
    for (EmlSourceFolder::Entry &entry : entries) {
        const QByteArray relativePath = sourcepaths::relativeFile(relativeFolder, entry.rawName);
        const auto reason = m_outOfMemoryBefore.constFind(relativePath);
        if (reason == m_outOfMemoryBefore.cend()) {
            left.append(std::move(entry));
            continue;
        }
        // Not even read: a message that took all the memory there was would most likely
        // do so again, and might take the whole run with it this time.
        const QString filePath = LogText::oneLine(joinPath(folderPath, entry.name));
        ++m_counts.failed;
        log(QStringLiteral("Could not convert %1: %2.").arg(filePath, *reason));
        log(QStringLiteral("%1 was not tried again: an earlier run ran out of memory on it "
                           "(--retry-failed tries it).")
                .arg(filePath));
        addFailure(Problem::Kind::Failed, filePath, relativePath, *reason);
        reportProgress();
    }
    return left;
}

void FolderWalk::reportProgress()
{
    m_notifier.conversionProgress(m_counts.done(), std::max(m_progressTotal, m_counts.done()));
}

QString FolderWalk::fallbackFolderName()
{
    ++m_nFolderCounter;
    return QStringLiteral("Folder #%1").arg(m_nFolderCounter);
}

void FolderWalk::openNotesFolder(const QString &name, LNViewFolder &folder)
{
    const LNString notesName = LNStringTranslate(name);
    // An existing folder (or view) of that name is reused: its documents stay.
    if (getViewFolder(notesName, &folder) == LNNOERROR)
        return;
    const LNSTATUS status = createFolder(notesName, &folder);
    if (status == LNNOERROR)
        return;
    const QString fallback = fallbackFolderName();
    log(QStringLiteral(
            "Folder \"%1\" could not be created (%2, status %3); its messages go into \"%4\".")
            .arg(LogText::oneLine(name), QString::fromUtf8(LNGetErrorMessage(status)))
            .arg(status)
            .arg(fallback));
    // Whatever this yields, the item's messages are still tried; a memo that cannot be
    // filed says so in its own log line.
    (void)createFolder(LNString(fallback.toLatin1().constData()), &folder);
}

void FolderWalk::SaveCheckedFolders(FolderTree::Item item, LNViewFolder &folder)
{
    const FolderTree::Item first = item;
    for (FolderTree::Item current = item; current != FolderTree::kNoItem;
         current = m_tree.GetNextCheckedItem(current)) {
        if (stopRequested())
            return;
        if (!retryVisits(sourcepaths::relativeFolder(m_tree.GetItemPathTexts(current))))
            continue;
        QString name = GetNotesFolderName(current);
        if (name.isEmpty()) {
            // A root of "/" has no name of its own. Its own messages, if it holds any,
            // still get a folder rather than being left behind unmentioned.
            if (current != first || m_tree.GetItemData(current) == 0)
                continue;
            name = fallbackFolderName();
            detailLog(QStringLiteral("Processing folder: %1").arg(name));
            // As with any fallback: the messages are tried, each failure logged.
            (void)createFolder(LNString(name.toLatin1().constData()), &folder);
        } else {
            name = uniqueFolderName(name, GetItemFolderPath(m_tree, current));
            detailLog(QStringLiteral("Processing folder: %1").arg(LogText::oneLine(name)));
            openNotesFolder(name, folder);
        }
        SaveFolderMessages(current, folder);
        // A folder's documents were written as they were filed; saving the folder
        // writes nothing more, and closing only drops the handle.
        (void)folder.Save(0);
        (void)folder.Close();
    }
}

void FolderWalk::SaveFolderMessages(FolderTree::Item item, LNViewFolder &folder)
{
    const QString folderPath = GetItemFolderPath(m_tree, item);
    const QStringList texts = m_tree.GetItemPathTexts(item);
    if (texts.isEmpty())
        return; // the item is gone

    const QByteArray relativeFolder = sourcepaths::relativeFolder(texts);
    m_storedEarlier.clear();
    if (m_journal) {
        // Which source folder this Notes folder holds, and what earlier runs stored in it.
        (void)m_journal->RecordFolderSource(folder, relativeFolder);
        std::vector<NsfStoredMemo> memos;
        if (m_journal->StoredMemos(folder, &memos) == LNNOERROR)
            m_storedEarlier.reset(std::move(memos), sourcepaths::sourceRoot(texts));
    }

    auto source = std::make_shared<EmlSourceFolder>();
    QString error;
    QList<EmlSourceFolder::Entry> entries;
    if (!source->open(texts.first(), texts.mid(1), &error) || !source->list(&entries, &error)) {
        log(QStringLiteral("Could not read folder %1: %2.")
                .arg(LogText::oneLine(folderPath), LogText::oneLine(error)));
        const QString reason =
            QStringLiteral("folder not readable: %1").arg(LogText::oneLine(error));
        addFailure(Problem::Kind::Skipped, LogText::oneLine(folderPath), relativeFolder, reason);
        return;
    }

    m_prefetcher->begin(source,
                        withoutOutOfMemoryBefore(folderPath, relativeFolder,
                                                 wantedEntries(relativeFolder, std::move(entries))),
                        m_storedEarlier.hashes());
    for (;;) {
        std::optional<MessagePrefetcher::Prepared> next = m_prefetcher->take();
        if (!next)
            break;
        // Polled before each file is converted (reading ahead converts nothing), so a
        // Stop that comes after the last file does not count as an early end.
        if (stopRequested())
            break;
        const QString filePath = LogText::oneLine(joinPath(folderPath, next->entry.name));
        const QByteArray relativePath =
            sourcepaths::relativeFile(relativeFolder, next->entry.rawName);
        switch (next->read) {
        case EmlSourceFolder::ReadResult::NotAFile:
            continue; // a folder named like a message
        case EmlSourceFolder::ReadResult::Failed:
            commitBatch(); // the memos before it are said first
            skipUnreadable(filePath, relativePath, next->readError);
            break;
        case EmlSourceFolder::ReadResult::Read:
            if (m_storedEarlier.takeSameBytes(relativePath, next->sha256)) {
                // Stored by an earlier run (one that was stopped or killed, say): this
                // one takes that memo as its own rather than storing a second. The memos
                // before it are said first.
                if (!m_batch.empty())
                    commitBatch();
                m_storedEarlier.stored(relativePath, next->sha256);
                ++m_counts.present;
                (void)m_journal->RecordPresent(relativePath);
                holdLine(QStringLiteral("%1 is in the database already.").arg(filePath));
                break;
            }
            // More files of those bytes than memos of them: this one is parsed after all.
            if (next->knownBytes)
                m_prefetcher->buildNow(*source, *next);
            if (next->read != EmlSourceFolder::ReadResult::Read) {
                if (next->read == EmlSourceFolder::ReadResult::Failed) {
                    commitBatch();
                    skipUnreadable(filePath, relativePath, next->readError);
                }
                break;
            }
            if (!next->draft) {
                commitBatch();
                ++m_counts.failed;
                log(QStringLiteral("Could not convert %1: %2.")
                        .arg(filePath, LogText::oneLine(next->buildError)));
                addFailure(Problem::Kind::Failed, filePath, relativePath,
                           LogText::oneLine(next->buildError));
                break;
            }
            storeMemo(*next->draft, filePath, relativePath, *next, folder);
            break;
        }
        m_prefetcher->release(std::move(*next));
        if (batchIsDue())
            commitBatch();
        reportProgress();
    }
    // The folder's last memos, or those before a stop, are committed before anything
    // else is said or done.
    commitBatch();
    reportProgress();
    // Whatever was read ahead is dropped: a Stop acts between files.
    m_prefetcher->cancel();
    if (!m_stopped && !m_retryOnly && m_fatalStatus == LNNOERROR)
        removeStaleMemos(folder, folderPath);
}

void FolderWalk::removeStaleMemos(LNViewFolder &folder, const QString &folderPath)
{
    // Only now is it known that no file of the folder takes them.
    for (const EarlierMemos::Stale &stale : m_storedEarlier.stale()) {
        const QString filePath = LogText::oneLine(joinPath(
            folderPath,
            FileNameCodec::decode(stale.memo.path.mid(stale.memo.path.lastIndexOf('/') + 1))));
        const LNSTATUS status = m_journal->RemoveMemo(folder, stale.memo.noteId);
        if (status == LNNOERROR)
            log(stale.sameBytes
                    ? QStringLiteral("%1 was stored more than once: the second memo is removed.")
                          .arg(filePath)
                    : QStringLiteral("%1 changed since an earlier memo of it was stored: that "
                                     "memo is removed.")
                          .arg(filePath));
        else if (status != LNERR_NOT_FOUND)
            log(QStringLiteral("An earlier memo of %1 could not be removed: %2.")
                    .arg(filePath, QString::fromUtf8(LNGetErrorMessage(status))));
    }
}

void FolderWalk::storeMemo(const MemoDraft &draft, const QString &filePath,
                           const QByteArray &relativePath,
                           const MessagePrefetcher::Prepared &prepared, LNViewFolder &folder)
{
    // Subject and sender are the sender's text: a line break in them would forge
    // log lines of their own.
    const QString caption = LogText::oneLine(draft.subject.value_or(QString()) + QLatin1Char('[') +
                                             draft.from.value_or(QString()) + QLatin1Char(']'));
    // "[]" alone names nothing: without a subject or a sender the file is named.
    const bool captionNamesIt = !draft.subject.value_or(QString()).trimmed().isEmpty() &&
                                !draft.from.value_or(QString()).trimmed().isEmpty();
    NsfSourceRecord record;
    // The file changed since an earlier run stored it: the new memo takes the
    // place of that one, so the database holds the file once, as it is now.
    const NsfStoredMemo *changed = m_storedEarlier.takeChanged(relativePath);
    if (m_journal) {
        record.replacesNote = changed ? changed->noteId : 0;
        record.path = relativePath;
        record.size = prepared.size;
        record.mtimeMs = prepared.mtimeMs;
        record.sha256 = prepared.sha256;
        record.messageId = draft.messageId.toUtf8();
        record.warnings = draft.warnings;
    }
    if (m_batch.empty()) {
        // Without a batch each memo is committed on its own, as it is saved.
        m_batchOpen = m_engine.m_database.BeginBatch() == LNNOERROR;
        m_batchBytes = 0;
        m_batchClock.start();
    }
    const CEmlConverter::MemoResult result =
        m_engine.StoreMemo(draft, folder, m_journal ? &record : nullptr);
    if (!result.saved) {
        // The batch's memos are said before this one; a failure that ended the batch
        // (a full disk) fails them too.
        commitBatch();
        memoFailed(caption, filePath, relativePath, result.status, result.error);
        return;
    }
    m_batch.push_back({filePath, relativePath, prepared.sha256, caption,
                       captionNamesIt
                           ? QStringLiteral("%1 %2").arg(caption, QStringLiteral(" is saving...."))
                           : QStringLiteral("%1  is saving.... (%2)").arg(caption, filePath),
                       draft.warnings, changed != nullptr});
    m_batchBytes += prepared.size;
    if (!m_batchOpen)
        commitBatch();
}

bool FolderWalk::batchIsDue() const
{
    return !m_batch.empty() &&
           (qsizetype(m_batch.size()) >= kBatchMemos || m_batchBytes >= kBatchBytes ||
            m_batchClock.elapsed() >= kBatchMilliseconds);
}

void FolderWalk::commitBatch()
{
    const LNSTATUS status = m_batchOpen ? m_engine.m_database.CommitBatch() : LNNOERROR;
    m_batchOpen = false;
    std::vector<PendingMemo> batch;
    batch.swap(m_batch);
    std::vector<RunNotifier::LogLine> lines;
    lines.swap(m_heldLines); // they came before the batch's memos
    if (status != LNNOERROR && !lines.empty()) {
        m_notifier.appendLogLines(lines); // before the failures below
        lines.clear();
    }
    for (PendingMemo &memo : batch) {
        if (status != LNNOERROR) {
            memoFailed(memo.caption, memo.filePath, memo.relativePath, status,
                       QStringLiteral("could not commit the memo: %1 (status %2)")
                           .arg(QString::fromUtf8(LNGetErrorMessage(status)))
                           .arg(status));
            continue;
        }
        ++m_counts.saved;
        m_storedEarlier.stored(memo.relativePath, memo.sha256);
        if (memo.replacedEarlier)
            lines.push_back({QStringLiteral("%1 changed since it was stored: its memo is replaced.")
                                 .arg(memo.filePath)});
        lines.push_back({std::move(memo.savedLine), true});
        // Nothing is lost silently: what the memo could not keep is named.
        if (!memo.warnings.isEmpty())
            ++m_counts.warnings;
        for (const QString &warning : std::as_const(memo.warnings)) {
            lines.push_back(
                {QStringLiteral("%1: %2.").arg(memo.filePath, LogText::oneLine(warning))});
            addProblem(Problem::Kind::Warning, memo.filePath, LogText::oneLine(warning));
        }
    }
    // The batch's lines go over together: a window shows them in one hand-over.
    if (!lines.empty())
        m_notifier.appendLogLines(lines);
}

void FolderWalk::memoFailed(const QString &caption, const QString &filePath,
                            const QByteArray &relativePath, LNSTATUS status, const QString &error)
{
    ++m_counts.failed;
    log(QStringLiteral("%1  was not saved (%2): %3.")
            .arg(caption, filePath, LogText::oneLine(error)));
    addFailure(Problem::Kind::Failed, filePath, relativePath, LogText::oneLine(error));
    if (endsTheWalk(status))
        m_fatalStatus = status;
}

QString FolderWalk::uniqueFolderName(const QString &computed, const QString &sourcePath)
{
    // A folder below one that was renamed goes below the new name.
    QString name = computed;
    for (const Renamed &renamed : m_renamed) {
        if (sourcePath.startsWith(renamed.sourcePath + kPathSeparator) &&
            name.startsWith(renamed.original + kNotesSeparator))
            name = renamed.name + name.mid(renamed.original.size());
    }
    const auto taken = m_sourceOfFolder.constFind(name);
    if (taken == m_sourceOfFolder.cend() || *taken == sourcePath) {
        m_sourceOfFolder.insert(name, sourcePath);
        return name;
    }
    // Two source folders never share one Notes folder, or their messages would mix.
    QString unique;
    for (int n = 2;; ++n) {
        unique = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!m_sourceOfFolder.contains(unique))
            break;
    }
    log(QStringLiteral("The folder %1 is saved as \"%2\": \"%3\" is the Notes folder of %4.")
            .arg(LogText::oneLine(sourcePath), LogText::oneLine(unique), LogText::oneLine(name),
                 LogText::oneLine(*taken)));
    m_renamed.push_back({sourcePath, name, unique});
    m_sourceOfFolder.insert(unique, sourcePath);
    return unique;
}

qint64 FolderWalk::countMessages(FolderTree::Item first) const
{
    qint64 total = 0;
    for (FolderTree::Item current = first; current != FolderTree::kNoItem;
         current = m_tree.GetNextCheckedItem(current)) {
        if (notesFolderName(m_tree.GetItemPathTexts(current)).isEmpty() &&
            (current != first || m_tree.GetItemData(current) == 0))
            continue;
        const QStringList texts = m_tree.GetItemPathTexts(current);
        EmlSourceFolder source;
        QList<EmlSourceFolder::Entry> entries;
        const QByteArray relativeFolder = sourcepaths::relativeFolder(texts);
        if (!retryVisits(relativeFolder))
            continue;
        if (!texts.isEmpty() && source.open(texts.first(), texts.mid(1), nullptr) &&
            source.list(&entries, nullptr))
            total += wantedEntries(relativeFolder, std::move(entries)).size();
    }
    return total;
}
