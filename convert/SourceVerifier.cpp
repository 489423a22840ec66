#include "convert/SourceVerifier.h"

#include "convert/CEmlConverter.h"
#include "convert/FolderWalk.h"
#include "convert/MemoComparison.h"
#include "convert/MemoDraft.h"
#include "convert/MessagePrefetcher.h"
#include "notes/NsfProvenanceReader.h"
#include "store/ContentHash.h"
#include "store/ContentHashAhead.h"
#include "store/EmlSourceFolder.h"
#include "store/FileNameCodec.h"
#include "store/ReadAhead.h"
#include "store/SourcePaths.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

// Called by addRow() for each reported folder, which makes the totals the sums of the rows. A new
// count has to be added here as well, or it shows in the rows and stays zero in the totals, from
// which verify() takes its verdict.
void VerifyResult::Counts::add(const Counts &o)
{
    found += o.found;
    stored += o.stored;
    failed += o.failed;
    missing += o.missing;
    changed += o.changed;
    gone += o.gone;
    duplicates += o.duplicates;
    mismatched += o.mismatched;
    renamed += o.renamed;
    unknownOrigin += o.unknownOrigin;
    unreadable += o.unreadable;
}

namespace {

using Source = NsfProvenanceReader::Source;

// For display and reports. Matching is done on the raw path bytes, since two different byte names
// could decode to the same text.
QString pathText(const QByteArray &bytes)
{
    return FileNameCodec::decode(bytes);
}

// Makes two spellings of one root compare equal: "/mail//" becomes "/mail". The size test keeps
// the root "/" from shrinking to an empty path.
QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

/// One message file as the reading thread prepared it.
struct Prepared {
    EmlSourceFolder::Entry entry;
    EmlSourceFolder::ReadResult read = EmlSourceFolder::ReadResult::Failed;
    QString readError;
    QByteArray sha256;
    /// Deep check: the memo a conversion makes of the message now, every item and
    /// attachment (their bytes shared with the parse rather than copied), in the body
    /// form `builtHtml` says. Compared with the stored memo value for value.
    NsfNoteContent expected;
    bool builtHtml = false;
    bool postedDateIsConversionTime = false;
    QString buildError; ///< deep check: the message could not be parsed
};

/// The body form of the memos a deep check expects: for each recorded path the memos'
/// hashes with their run's form, and the form of each hash.
struct ExpectedForms {
    QHash<QByteArray, QList<QPair<QByteArray, bool>>> byPath;
    QHash<QByteArray, bool> byHash;

    /// The form of the memo a file of these bytes will be matched with: one of its path
    /// and bytes, else one of its bytes (renamed), else one of its path (changed).
    bool htmlFor(const QByteArray &path, const QByteArray &sha256) const
    {
        const auto recorded = byPath.constFind(path);
        if (recorded != byPath.cend()) {
            for (const auto &[hash, html] : *recorded) {
                if (hash == sha256)
                    return html;
            }
        }
        if (const auto same = byHash.constFind(sha256); same != byHash.cend())
            return *same;
        return recorded != byPath.cend() && !recorded->isEmpty() ? recorded->first().second : false;
    }
};

/// A file of the folder being checked, once read.
struct FileState {
    // The path relative to the source root, as raw bytes: the same form as the paths of memos and
    // of open problems, which are looked up with it.
    QByteArray path;
    Prepared prepared;
};

/// What a look at a file, without reading it, tells.
struct FileStamp {
    bool regular = false; ///< a regular file that could be looked at
    qint64 size = 0;
    qint64 mtimeMs = 0;
};

/// A source folder opened and listed; for a quick check also each entry's stamp.
struct ListedFolder {
    std::shared_ptr<EmlSourceFolder> folder = std::make_shared<EmlSourceFolder>();
    QList<EmlSourceFolder::Entry> entries;
    std::vector<FileStamp> stamps; ///< in the order of entries; quick check only
    bool listed = false;
    QString error; ///< why it could not be opened or listed
};

ListedFolder listFolder(const QStringList &texts, bool stampEntries)
{
    ListedFolder listed;
    listed.listed = listed.folder->open(texts.first(), texts.mid(1), &listed.error) &&
                    listed.folder->list(&listed.entries, &listed.error);
    if (listed.listed && stampEntries) {
        listed.stamps.resize(std::size_t(listed.entries.size()));
        for (qsizetype i = 0; i < listed.entries.size(); ++i) {
            FileStamp &stamp = listed.stamps[std::size_t(i)];
            stamp.regular = listed.folder->stamp(listed.entries.at(i), &stamp.size, &stamp.mtimeMs);
        }
    }
    return listed;
}

/// Lists the next folder on a thread of its own while the one before it is checked.
/// Listing a folder and looking at each of its files is the kernel's work, looking its
/// files up in the database ours: right after a run, when no file is read, they take
/// about as long as each other, so the two overlap.
std::future<ListedFolder> listAhead(const QStringList &texts, bool stampEntries)
{
    try {
        return std::async(std::launch::async, listFolder, texts, stampEntries);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, listFolder, texts, stampEntries);
    }
}

} // namespace

/// The state of one check: the database's records and the running result.
class SourceVerifier::Walk {
public:
    Walk(const FolderTree &tree, Options options, const std::function<bool()> &stop,
         VerifyResult &result)
        : m_tree(tree), m_options(options), m_stop(stop), m_result(result),
          m_hashAhead(options.threads > 0 && options.depth == Depth::Deep &&
                              ContentHashAhead::pays()
                          ? std::make_unique<ContentHashAhead>()
                          : nullptr),
          m_readAhead({options.threads, MessagePrefetcher::kDefaultDepth,
                       MessagePrefetcher::kReadAheadBytes, MessagePrefetcher::kLargeMessageBytes})
    {
        m_htmlEngine.m_bHtmlBody = 1;
    }

    bool load(const QString &database)
    {
        LNSTATUS status = m_reader.open(database);
        if (status == LNNOERROR && !m_reader.hasProvenance()) {
            m_result.verdict = VerifyResult::Verdict::CannotTell;
            return false;
        }
        if (status == LNNOERROR)
            status = m_reader.beginRead();
        QList<NsfProvenanceReader::FolderSource> folderSources;
        QList<NsfProvenanceReader::Problem> problems;
        QList<NsfProvenanceReader::Run> runs;
        if (status == LNNOERROR)
            status = m_reader.folderSources(&folderSources);
        if (status == LNNOERROR)
            status = m_reader.openProblems(&problems);
        if (status == LNNOERROR)
            status = m_reader.runs(&runs);
        if (status != LNNOERROR) {
            m_result.verdict = VerifyResult::Verdict::Unreadable;
            m_result.error = QString::fromUtf8(LNGetErrorMessage(status));
            return false;
        }
        for (const auto &folderSource : folderSources)
            m_folderSources.insert(folderSource.sourceDir, folderSource);
        // Later problems of a path replace earlier ones: the latest reason counts.
        for (const auto &problem : problems)
            m_openProblems.insert(problem.path, problem);
        const QByteArray root = withoutTrailingSlash(FileNameCodec::encode(m_result.sourceRoot));
        for (const auto &run : runs) {
            m_runOfOtherTree.insert(run.id, sourcepaths::isAnotherTree(run.sourceRoot, root));
            m_result.sourceRecorded =
                m_result.sourceRecorded || withoutTrailingSlash(run.sourceRoot) == root;
            // Each memo is made again in the form of the run that stored it.
            m_runHtml.insert(run.id, run.mode.startsWith(QLatin1String("html")));
            const QString recorded = pathText(withoutTrailingSlash(run.sourceRoot));
            if (withoutTrailingSlash(run.sourceRoot) != root &&
                !m_result.otherSourceRoots.contains(recorded))
                m_result.otherSourceRoots.append(recorded);
        }
        return true;
    }

    void run(FolderTree::Item first)
    {
        const QStringList firstTexts = m_tree.GetItemPathTexts(first);
        if (!firstTexts.isEmpty())
            setAsideOtherTrees(firstTexts.first());
        // Every folder of the tree, checked or not: a source folder the database knows
        // that is not among them is gone; one that is but was not visited is not looked at.
        QSet<QByteArray> inTree;
        for (FolderTree::Item item = first; item != FolderTree::kNoItem;
             item = m_tree.GetNextItem(item)) {
            const QList<FolderTree::Item> path = m_tree.GetItemPath(item);
            if (path.isEmpty() || path.first() != first)
                break;
            inTree.insert(sourcepaths::relativeFolder(m_tree.GetItemPathTexts(item)));
        }
        QSet<QByteArray> visited;
        QList<QPair<QStringList, QByteArray>> toCheck; // the folders' texts and relative paths
        for (FolderTree::Item item = first; item != FolderTree::kNoItem;
             item = m_tree.GetNextCheckedItem(item)) {
            const QStringList texts = m_tree.GetItemPathTexts(item);
            if (texts.isEmpty())
                continue;
            const QByteArray dir = sourcepaths::relativeFolder(texts);
            if (visited.contains(dir))
                continue;
            visited.insert(dir);
            toCheck.append({texts, dir});
        }
        const bool stamp = m_options.depth == Depth::Quick;
        std::future<ListedFolder> next;
        for (qsizetype i = 0; i < toCheck.size(); ++i) {
            if (stopRequested())
                break;
            ListedFolder listed =
                next.valid() ? next.get() : listFolder(toCheck.at(i).first, stamp);
            if (i + 1 < toCheck.size())
                next = listAhead(toCheck.at(i + 1).first, stamp);
            checkFolder(toCheck.at(i).second, std::move(listed));
        }
        if (!m_result.stopped) {
            for (auto it = m_folderSources.cbegin(); it != m_folderSources.cend(); ++it) {
                if (!inTree.contains(it.key()) && !visited.contains(it.key())) {
                    visited.insert(it.key());
                    folderGone(it.key());
                }
            }
        }
        m_reader.endRead();
    }

private:
    bool stopRequested()
    {
        // Once true the answer sticks: the stop function is not asked again, and every later test
        // in the walk sees the same state.
        if (!m_result.stopped && m_stop && m_stop())
            m_result.stopped = true;
        return m_result.stopped;
    }

    /// Finds the Notes folders this tree's conversion fills (named as the walk names
    /// them) and counts the memos of every other folder as other sources'.
    void setAsideOtherTrees(const QString &rootText)
    {
        QSet<std::int64_t> own, all;
        for (auto it = m_folderSources.cbegin(); it != m_folderSources.cend(); ++it) {
            QStringList texts{rootText};
            if (!it.key().isEmpty()) {
                for (const QByteArray &part : it.key().split('/'))
                    texts.append(FileNameCodec::decode(part));
            }
            const QString expected = FolderWalk::notesFolderName(texts);
            const QString &name = it->folderName;
            // " (2)": the walk's name for a second source folder that would share one.
            if (name == expected || name.startsWith(expected + QLatin1String(" (")))
                own.insert(it->folderId);
            all.insert(it->folderId);
        }
        if (own.isEmpty())
            return; // renamed as it moved: every folder is this tree's
        for (const std::int64_t folderId : std::as_const(all)) {
            if (own.contains(folderId))
                continue;
            m_otherFolders.insert(folderId);
            QList<Source> sources;
            if (m_reader.sourcesOfFolder(folderId, &sources) != LNNOERROR)
                noteDatabaseError();
            m_result.otherSourceMemos += sources.size();
        }
    }

    /// A memo no file of this tree matched that another tree still on disk made.
    bool setAsideAsOtherTrees(const Source &memo)
    {
        if (!m_runOfOtherTree.value(memo.runId, false))
            return false;
        ++m_result.otherSourceMemos;
        return true;
    }

    /// The memos of the Notes folders that hold a source folder, not yet used by a file;
    /// those this tree's runs made first, so that a file takes its own memo before one
    /// that another tree of the same name stored in a shared folder.
    QList<Source> memosOf(const QByteArray &dir, VerifyResult::Folder &row)
    {
        QList<Source> memos;
        QStringList names;
        for (auto it = m_folderSources.constFind(dir);
             it != m_folderSources.cend() && it.key() == dir; ++it) {
            if (m_otherFolders.contains(it->folderId))
                continue;
            names.prepend(it->folderName);
            QList<Source> sources;
            if (m_reader.sourcesOfFolder(it->folderId, &sources) != LNNOERROR)
                noteDatabaseError();
            for (const Source &source : sources) {
                if (!m_used.contains(source.noteId))
                    memos.append(source);
            }
            if (!m_unknownCounted.contains(it->folderId)) {
                m_unknownCounted.insert(it->folderId);
                QList<std::int64_t> documents;
                if (m_reader.documentsOfFolder(it->folderId, &documents) != LNNOERROR)
                    noteDatabaseError();
                row.counts.unknownOrigin += documents.size() - sources.size();
            }
        }
        row.notesFolder = names.join(QLatin1String(", "));
        std::stable_partition(memos.begin(), memos.end(), [this](const Source &memo) {
            return !m_runOfOtherTree.value(memo.runId, false);
        });
        return memos;
    }

    void noteDatabaseError()
    {
        // The walk goes on with what could be read, but a non-empty error makes verify() answer
        // Unreadable, whatever the counts say.
        if (m_result.error.isEmpty())
            m_result.error = QStringLiteral("the database could not be read whole");
    }

    void checkFolder(const QByteArray &dir, ListedFolder listed)
    {
        VerifyResult::Folder row;
        row.sourceDir = pathText(dir);
        QList<Source> memos = memosOf(dir, row);

        if (!listed.listed) {
            // What it holds cannot be told: its memos are neither found nor gone.
            if (const auto problem = m_openProblems.constFind(dir);
                problem != m_openProblems.cend()) {
                ++row.counts.failed;
                m_result.failures.append({row.sourceDir, problem->reason});
            } else {
                ++row.counts.unreadable;
                m_result.unreadable.append(
                    {row.sourceDir, QStringLiteral("folder not readable: %1").arg(listed.error)});
            }
            for (const Source &memo : memos)
                m_used.insert(memo.noteId);
            addRow(row);
            return;
        }

        QHash<QByteArray, QList<qsizetype>> memoByPath, memoByHash;
        for (qsizetype i = 0; i < memos.size(); ++i) {
            memoByPath[memos.at(i).path].append(i);
            memoByHash[memos.at(i).sha256].append(i);
        }
        QList<bool> memoUsed(memos.size(), false);
        // Without a hash, any memo of the path that is this tree's: the file changed.
        auto take = [&](QList<qsizetype> &candidates, const QByteArray &hash) -> qsizetype {
            for (qsizetype k = 0; k < candidates.size(); ++k) {
                const qsizetype i = candidates.at(k);
                const bool fits = hash.isNull() ? !m_runOfOtherTree.value(memos.at(i).runId, false)
                                                : memos.at(i).sha256 == hash;
                if (!memoUsed.at(i) && fits) {
                    memoUsed[i] = true;
                    m_used.insert(memos.at(i).noteId);
                    return i;
                }
            }
            return -1;
        };

        std::vector<FileState> deferred;
        QSet<QByteArray> filePaths, fileHashes;
        // Quick: what the memos recorded of their files, to spare reading unchanged ones.
        QHash<QByteArray, QList<Source>> recorded;
        if (m_options.depth == Depth::Quick) {
            for (const Source &memo : std::as_const(memos))
                recorded[memo.path].append(memo);
        }
        ExpectedForms forms;
        if (m_options.depth == Depth::Deep) {
            for (const Source &memo : std::as_const(memos)) {
                const bool html = m_runHtml.value(memo.runId, false);
                forms.byPath[memo.path].append({memo.sha256, html});
                forms.byHash.insert(memo.sha256, html);
            }
        }
        startReading(std::move(listed.folder), dir, std::move(listed.entries),
                     std::move(listed.stamps), std::move(recorded), std::move(forms));
        while (std::optional<Prepared> next = m_readAhead.take()) {
            if (stopRequested())
                break;
            if (next->read == EmlSourceFolder::ReadResult::NotAFile)
                continue;
            ++row.counts.found;
            FileState file{sourcepaths::relativeFile(dir, next->entry.rawName), std::move(*next)};
            filePaths.insert(file.path);
            if (file.prepared.read == EmlSourceFolder::ReadResult::Read) {
                fileHashes.insert(file.prepared.sha256);
                auto byPath = memoByPath.find(file.path);
                const qsizetype i =
                    byPath == memoByPath.end() ? -1 : take(*byPath, file.prepared.sha256);
                if (i >= 0) {
                    stored(row, file, memos.at(i));
                    continue;
                }
            }
            deferred.push_back(std::move(file));
        }
        stopReading();

        // Renamed files, and copies of one message: the bytes match a memo of another name.
        std::vector<FileState> unmatched;
        for (FileState &file : deferred) {
            qsizetype i = -1;
            if (file.prepared.read == EmlSourceFolder::ReadResult::Read) {
                auto byHash = memoByHash.find(file.prepared.sha256);
                if (byHash != memoByHash.end())
                    i = take(*byHash, file.prepared.sha256);
            }
            if (i < 0) {
                unmatched.push_back(std::move(file));
                continue;
            }
            ++row.counts.renamed;
            m_result.renames.append({pathText(memos.at(i).path), pathText(file.path)});
            stored(row, file, memos.at(i));
        }

        for (FileState &file : unmatched) {
            const QString path = pathText(file.path);
            const bool readable = file.prepared.read == EmlSourceFolder::ReadResult::Read;
            if (const auto problem = m_openProblems.constFind(file.path);
                problem != m_openProblems.cend()) {
                ++row.counts.failed;
                m_result.failures.append({path, problem->reason});
                continue;
            }
            if (!readable) {
                ++row.counts.unreadable;
                m_result.unreadable.append({path, file.prepared.readError});
            }
            auto byPath = memoByPath.find(file.path);
            const qsizetype i = byPath == memoByPath.end() ? -1 : take(*byPath, QByteArray());
            if (i >= 0 && !readable) {
                ++row.counts.stored; // it was stored; whether it still is cannot be told
            } else if (i >= 0) {
                ++row.counts.changed;
                m_result.changed.append(path);
            } else {
                ++row.counts.missing;
                m_result.missing.append(path);
            }
        }

        if (!m_result.stopped) {
            for (qsizetype i = 0; i < memos.size(); ++i) {
                if (memoUsed.at(i))
                    continue;
                const Source &memo = memos.at(i);
                m_used.insert(memo.noteId);
                if (setAsideAsOtherTrees(memo))
                    continue;
                const QString path = pathText(memo.path);
                if (filePaths.contains(memo.path) || fileHashes.contains(memo.sha256)) {
                    ++row.counts.duplicates;
                    m_result.duplicates.append(path);
                } else {
                    ++row.counts.gone;
                    m_result.gone.append(path);
                }
            }
        }
        addRow(row);
    }

    /// A source folder the database knows that the tree no longer has.
    void folderGone(const QByteArray &dir)
    {
        VerifyResult::Folder row;
        row.sourceDir = pathText(dir);
        for (const Source &memo : memosOf(dir, row)) {
            m_used.insert(memo.noteId);
            if (setAsideAsOtherTrees(memo))
                continue;
            ++row.counts.gone;
            m_result.gone.append(pathText(memo.path));
        }
        addRow(row);
    }

    // The counts not tested here (stored, missing, changed, renamed, mismatched) arise only for
    // files already counted in found, so a row dropped here takes nothing from the totals.
    void addRow(const VerifyResult::Folder &row)
    {
        const VerifyResult::Counts &c = row.counts;
        // A folder that holds only folders (and memos of none) says nothing.
        if (c.found == 0 && c.failed == 0 && c.gone == 0 && c.duplicates == 0 &&
            c.unknownOrigin == 0 && c.unreadable == 0)
            return;
        m_result.folders.append(row);
        m_result.totals.add(row.counts);
    }

    void stored(VerifyResult::Folder &row, const FileState &file, const Source &memo)
    {
        ++row.counts.stored;
        if (m_options.depth != Depth::Deep)
            return;
        const QStringList differences = memoDifferences(file.prepared, memo);
        if (differences.isEmpty())
            return;
        ++row.counts.mismatched;
        m_result.mismatches.append({pathText(file.path), differences.join(QLatin1String("; "))});
    }

    /// What differs between the memo the message makes now and the stored one; empty
    /// when they are the same.
    QStringList memoDifferences(const Prepared &prepared, const Source &memo)
    {
        if (!prepared.buildError.isEmpty())
            return {QStringLiteral("the message cannot be read as mail now: %1")
                        .arg(prepared.buildError)};
        NsfNoteContent stored;
        if (m_reader.contentOf(memo.noteId, &stored) != LNNOERROR)
            return {QStringLiteral("the memo could not be read")};
        memocomparison::Options options;
        // Two memos of the same bytes from runs of both forms: the one built is not the
        // one matched, and only its body tells them apart.
        options.body = prepared.builtHtml == m_runHtml.value(memo.runId, false);
        options.postedDateValue = !prepared.postedDateIsConversionTime;
        return memocomparison::differences(prepared.expected, stored, options);
    }

    void startReading(std::shared_ptr<const EmlSourceFolder> folder, const QByteArray &dir,
                      QList<EmlSourceFolder::Entry> entries, std::vector<FileStamp> stamps,
                      QHash<QByteArray, QList<Source>> recorded, ExpectedForms forms)
    {
        const qsizetype count = entries.size();
        const bool deep = m_options.depth == Depth::Deep;
        stopReading();
        if (m_hashAhead)
            m_hashAhead->begin(folder, entries);
        m_readAhead.begin(count, [this, deep, dir, folder = std::move(folder),
                                  entries = std::move(entries), stamps = std::move(stamps),
                                  recorded = std::move(recorded), forms = std::move(forms)](
                                     qsizetype index, int, ReadAhead<Prepared>::Gate &gate) {
            Prepared prepared;
            prepared.entry = entries.at(index);
            if (!deep &&
                unchangedSinceRecorded(stamps.at(std::size_t(index)), dir, recorded, prepared))
                return prepared;
            // A large file waits for its turn before it is read (see MessagePrefetcher).
            bool admitted = true;
            QByteArray bytes;
            FileIdentity identity;
            prepared.read = folder->read(prepared.entry, &bytes, &prepared.readError, nullptr,
                                         m_hashAhead ? &identity : nullptr,
                                         [&](qint64 size) { return admitted = gate.admit(size); });
            if (!admitted || prepared.read != EmlSourceFolder::ReadResult::Read)
                return prepared;
            if (m_hashAhead)
                prepared.sha256 = m_hashAhead->digest(index, identity);
            if (prepared.sha256.isNull())
                prepared.sha256 = contentSha256(bytes);
            if (deep)
                build(prepared, bytes,
                      forms.htmlFor(sourcepaths::relativeFile(dir, prepared.entry.rawName),
                                    prepared.sha256));
            return prepared;
        });
    }

    void stopReading()
    {
        if (m_hashAhead)
            m_hashAhead->cancel(); // a reader waiting for a digest goes on with its own
        m_readAhead.cancel();
    }

    /// A file still of the size and time a memo recorded for its path: it is taken to
    /// hold that memo's bytes.
    static bool unchangedSinceRecorded(const FileStamp &stamp, const QByteArray &dir,
                                       const QHash<QByteArray, QList<Source>> &recorded,
                                       Prepared &prepared)
    {
        if (!stamp.regular)
            return false;
        const auto known =
            recorded.constFind(sourcepaths::relativeFile(dir, prepared.entry.rawName));
        if (known == recorded.cend())
            return false;
        for (const Source &memo : *known) {
            if (memo.size == stamp.size && memo.mtimeMs == stamp.mtimeMs) {
                prepared.read = EmlSourceFolder::ReadResult::Read;
                prepared.sha256 = memo.sha256;
                return true;
            }
        }
        return false;
    }

    void build(Prepared &prepared, const QByteArray &bytes, bool html) const
    {
        prepared.builtHtml = html;
        try {
            const std::shared_ptr<MemoDraft> draft =
                (html ? m_htmlEngine : m_textEngine).BuildMemo(bytes);
            if (!draft) {
                prepared.buildError = QStringLiteral("it could not be parsed");
                return;
            }
            prepared.postedDateIsConversionTime = draft->postedDateIsConversionTime;
            LNDocument memo = LNDocument::InMemory();
            const CEmlConverter::MemoResult built = m_textEngine.BuildDocument(*draft, memo);
            if (!built.saved)
                prepared.buildError = built.error;
            else
                prepared.expected = nsfNoteContent(memo);
        } catch (const std::exception &e) {
            prepared.buildError =
                QStringLiteral("it could not be parsed (%1)").arg(QString::fromLocal8Bit(e.what()));
        }
    }

    const FolderTree &m_tree;
    Options m_options;
    const std::function<bool()> &m_stop;
    VerifyResult &m_result;
    NsfProvenanceReader m_reader;
    CEmlConverter m_textEngine, m_htmlEngine; ///< the two body forms a run may have stored
    QHash<std::int64_t, bool> m_runHtml;      ///< run id: its memos' body is HTML
    QMultiHash<QByteArray, NsfProvenanceReader::FolderSource> m_folderSources;
    QHash<QByteArray, NsfProvenanceReader::Problem> m_openProblems;
    QHash<std::int64_t, bool> m_runOfOtherTree; ///< run id: made from another tree on disk
    QSet<std::int64_t> m_otherFolders;          ///< Notes folders of other trees
    QSet<std::int64_t> m_used;                  ///< memos matched to a file or reported
    QSet<std::int64_t> m_unknownCounted; ///< folders whose memos of unknown origin are counted
    /// The deep check reads every file: where it pays, their hashes are made ahead.
    std::unique_ptr<ContentHashAhead> m_hashAhead;
    ReadAhead<Prepared> m_readAhead; ///< last: its threads stop before the rest goes
};

SourceVerifier::SourceVerifier(const FolderTree &tree, Options options)
    : m_tree(tree), m_options(options)
{
}

SourceVerifier::~SourceVerifier() = default;

VerifyResult SourceVerifier::verify(FolderTree::Item first, const QString &database)
{
    VerifyResult result;
    result.database = database;
    result.deep = m_options.depth == Depth::Deep;
    const QStringList texts = m_tree.GetItemPathTexts(first);
    result.sourceRoot = texts.isEmpty() ? QString() : texts.first();
    Walk walk(m_tree, m_options, m_stop, result);
    if (!walk.load(database))
        return result;
    walk.run(first);

    const VerifyResult::Counts &t = result.totals;
    result.noneMatched = t.stored == 0 && t.found > 0 &&
                         t.changed + t.gone + t.duplicates + result.otherSourceMemos > 0;
    if (!result.error.isEmpty())
        result.verdict = VerifyResult::Verdict::Unreadable;
    else if (t.missing + t.changed + t.gone + t.duplicates + t.mismatched + t.unreadable > 0 ||
             result.stopped)
        result.verdict = VerifyResult::Verdict::Differences;
    else
        result.verdict = VerifyResult::Verdict::Ok;
    return result;
}
