/*
 * Turns one folder into rows of summaries. run() empties the row vector, lets listMessages() fill
 * it when the item holds messages, then closes the job the same way whether rows were found, the
 * folder failed or Stop came. listMessages() lists the entries, has a ReadAhead call parse() on
 * them, and takes the results in order on the job's own thread, which alone touches the notifier
 * and the rows. The running flag is asked both before a file is started and before its result is
 * taken.
 */
#include "store/ListingJob.h"

#include "core/RunNotifier.h"
#include "core/RunState.h"
#include "store/EmlSourceFolder.h"
#include "store/FolderScan.h"
#include "store/JoinPath.h"
#include "store/LogText.h"
#include "store/MessageSummaryReader.h"
#include "store/ReadAhead.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Entry = EmlSourceFolder::Entry;

/// One entry of the folder, read and summarised, or the reason why not.
struct Parsed {
    EmlSourceFolder::ReadResult read = EmlSourceFolder::ReadResult::Failed;
    QString error;
    MessageSummary summary;
};

/// A thread's way to summarise: the first uses the job's reader, each further one a
/// reader of its own; each keeps the file it reads in its own buffer.
struct Parser {
    // Stays valid when the vector of parsers grows and moves this struct, because the reader that
    // `owned` holds keeps its address.
    MessageSummaryReader *reader;
    std::unique_ptr<MessageSummaryReader> owned;
    QByteArray buffer;
};

// May run on several threads at once, which share `folder` but each bring their own `parser`.
Parsed parse(const EmlSourceFolder &folder, Parser &parser, const Entry &entry)
{
    Parsed parsed;
    parsed.read = folder.read(entry, &parser.buffer, &parsed.error);
    if (parsed.read != EmlSourceFolder::ReadResult::Read)
        return parsed;
    // An exception leaving a worker thread would end the program, so a std::exception from the
    // reader becomes a Failed entry and the listing goes on.
    try {
        parsed.summary = parser.reader->ReadSummary(parser.buffer);
    } catch (const std::exception &e) {
        parsed.read = EmlSourceFolder::ReadResult::Failed;
        parsed.error = QStringLiteral("the message could not be parsed (%1)")
                           .arg(QString::fromLocal8Bit(e.what()));
    }
    return parsed;
}

/// Files read and summarised ahead of the row being handed over.
constexpr qsizetype kReadAheadWindow = 4;

} // namespace

qint64 CountEmlFiles(const QString &folderPath)
{
    EmlSourceFolder folder;
    QList<Entry> entries;
    if (!folder.open(folderPath, {}, nullptr) || !folder.list(&entries, nullptr))
        return 0;
    return entries.size();
}

ListingJob::ListingJob(RunState &runState, RunNotifier &notifier, MessageSummaryReader &reader)
    : m_runState(runState), m_notifier(notifier), m_reader(reader)
{
}

void ListingJob::log(const QString &line)
{
    m_notifier.appendLog(line);
}

ListingJob::Result ListingJob::run(const FolderTree &tree, FolderTree::Item item,
                                   std::vector<MessageSummary> &summaries)
{
    // An item of a tree rebuilt meanwhile no longer exists: it reads as data 0.
    return run(tree.GetItemPathTexts(item), tree.GetItemData(item), summaries);
}

ListingJob::Result ListingJob::run(const QStringList &pathTexts, std::uint32_t itemData,
                                   std::vector<MessageSummary> &summaries)
{
    summaries.clear();
    Result result;
    const QString folderName = pathTexts.isEmpty() ? QString() : pathTexts.last();
    // Other item data, or an empty path, goes straight to the closing steps with 0 rows.
    if (itemData == 1 && !pathTexts.isEmpty())
        listMessages(pathTexts, folderName, summaries, result);

    if (result.stopped)
        log(QStringLiteral("The listing was stopped: %1 of %2 email items listed.")
                .arg(result.rows)
                .arg(result.total));
    const QString total = QStringLiteral("Total number of email items: %1").arg(result.rows);
    log(total);
    m_notifier.showProgress(false);
    m_notifier.message(total, RunNotifier::Icon::None, QLatin1String(kTotalCaption));
    m_runState.SetRunning(0);
    return result;
}

void ListingJob::listMessages(const QStringList &pathTexts, const QString &folderName,
                              std::vector<MessageSummary> &summaries, Result &result)
{
    result.listedFolder = FolderPathFromTexts(pathTexts);
    log(QStringLiteral("Counting Mails in selected Folder"));
    EmlSourceFolder folder;
    QList<Entry> entries;
    QString error;
    // When open() fails, list() is not called and `entries` stays empty; the steps below still run
    // and report a total of 0.
    if (!folder.open(pathTexts.first(), pathTexts.mid(1), &error) ||
        !folder.list(&entries, &error)) {
        result.folderUnreadable = true;
        log(LogText::oneLine(
            QStringLiteral("Could not read folder %1: %2.").arg(result.listedFolder, error)));
    }
    result.total = entries.size();

    m_notifier.showProgress(true);
    m_notifier.setProgressRange(0, result.total);
    m_notifier.setProgressPos(0);
    log(QStringLiteral("Processing emails in selected Folder"));

    // Declared before the ReadAhead, as are `folder` and `entries`: its destructor runs first and
    // joins the workers while what they use still exists. The vector is complete before begin(),
    // since growing it later would move parsers in use.
    std::vector<Parser> parsers;
    parsers.push_back(Parser{&m_reader, nullptr, {}});
    // Workers are numbered from 0, so two threads use parsers 0 and 1; with 0 or 1 threads the one
    // above is enough.
    for (int i = 1; i < m_parserThreads; ++i) {
        std::unique_ptr<MessageSummaryReader> own = m_reader.newReader();
        parsers.push_back(Parser{own.get(), std::move(own), {}});
    }
    // No new file is started once the running flag reads 0.
    ReadAhead<Parsed> reader({m_parserThreads, kReadAheadWindow},
                             [this] { return m_runState.GetRunning() == 0; });
    reader.begin(entries.size(), [&](qsizetype i, int worker, ReadAhead<Parsed>::Gate &) {
        return parse(folder, parsers[std::size_t(worker)], entries.at(i));
    });
    qint64 index = 0;
    // `taken` counts entries, `index` counts rows: with 5 entries, one a folder and one
    // unreadable, `index` ends at 3 and the last caption reads [3 / 5].
    for (qsizetype taken = 0; taken < entries.size(); ++taken) {
        // Checked here too, so a file read ahead before Stop adds no row after it.
        if (m_runState.GetRunning() == 0) {
            result.stopped = true;
            break;
        }
        std::optional<Parsed> parsed = reader.take();
        // `taken` is still below the count, so an empty result means that the stop test ended the
        // reading.
        if (!parsed) {
            result.stopped = true;
            break;
        }
        const Entry &entry = entries.at(taken);
        m_notifier.setProgressPos(index);
        if (parsed->read == EmlSourceFolder::ReadResult::NotAFile)
            continue; // a folder named like a message
        if (parsed->read == EmlSourceFolder::ReadResult::Failed) {
            ++result.unreadable;
            log(LogText::oneLine(
                QStringLiteral("Could not read %1: %2. Skipped.")
                    .arg(joinPath(result.listedFolder, entry.name), parsed->error)));
            continue;
        }
        parsed->summary.strFileName = entry.name;
        summaries.push_back(std::move(parsed->summary));
        m_notifier.addListRow(summaries.back(), index);
        ++index;
        m_notifier.setCaption(
            QStringLiteral("%1 [%2 / %3]").arg(folderName).arg(index).arg(result.total));
    }
    result.rows = index;
    // Fills the bar, which skipped entries or a stop would leave short of the total.
    m_notifier.setProgressPos(result.total);
}
