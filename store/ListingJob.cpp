#include "store/ListingJob.h"

#include "core/RunNotifier.h"
#include "core/RunState.h"
#include "store/EmlSourceFolder.h"
#include "store/FolderScan.h"
#include "store/MessageSummaryReader.h"
#include "store/LogText.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Entry = EmlSourceFolder::Entry;

/// One entry of the folder, read and summarised, or the reason why not.
struct Parsed {
    EmlSourceFolder::ReadResult read = EmlSourceFolder::ReadResult::Failed;
    QString error;
    MessageSummary summary;
};

/// Reads and summarises a folder's entries, handing them out strictly in order: on the
/// caller's thread when it takes one (no parser threads), or ahead of it on parser threads
/// of their own, each with its own reader and buffer, at most kWindow entries beyond
/// the one to be taken next. No new file is started once the running flag reads 0.
class SummaryReader {
public:
    static constexpr qsizetype kWindow = 4;

    SummaryReader(const EmlSourceFolder &folder, const QList<Entry> &entries,
                  MessageSummaryReader &reader, const RunState &runState, int threads)
        : m_folder(folder), m_entries(entries), m_runState(runState)
    {
        m_parsers.push_back(Parser{&reader, nullptr, {}});
        for (int i = 1; i < threads; ++i) {
            std::unique_ptr<MessageSummaryReader> own = reader.newReader();
            m_parsers.push_back(Parser{own.get(), std::move(own), {}});
        }
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { threadLoop(m_parsers[std::size_t(i)]); });
    }

    ~SummaryReader()
    {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    SummaryReader(const SummaryReader &) = delete;
    SummaryReader &operator=(const SummaryReader &) = delete;

    /// The next entry in order; none at the end or once the flag stopped the reading.
    std::optional<Parsed> take()
    {
        if (m_threads.empty()) {
            if (m_nextToTake >= m_entries.size() || m_runState.GetRunning() == 0)
                return std::nullopt;
            return parse(m_parsers.front(), m_entries.at(m_nextToTake++));
        }
        std::unique_lock guard(m_lock);
        std::optional<Parsed> &slot = m_ready[std::size_t(m_nextToTake % kWindow)];
        m_changed.wait(guard, [&] {
            return slot.has_value() || (m_stopped && m_nextToTake >= m_nextToParse)
                   || m_nextToTake >= m_entries.size();
        });
        if (!slot)
            return std::nullopt;
        std::optional<Parsed> next = std::move(slot);
        slot.reset();
        ++m_nextToTake;
        m_changed.notify_all();
        return next;
    }

private:
    struct Parser {
        MessageSummaryReader *reader;
        std::unique_ptr<MessageSummaryReader> owned;
        QByteArray buffer; ///< the file being read
    };

    Parsed parse(Parser &parser, const Entry &entry) const
    {
        Parsed parsed;
        parsed.read = m_folder.read(entry, &parser.buffer, &parsed.error);
        if (parsed.read != EmlSourceFolder::ReadResult::Read)
            return parsed;
        try {
            parsed.summary = parser.reader->ReadSummary(parser.buffer);
        } catch (const std::exception &e) {
            parsed.read = EmlSourceFolder::ReadResult::Failed;
            parsed.error = QStringLiteral("the message could not be parsed (%1)")
                               .arg(QString::fromLocal8Bit(e.what()));
        }
        return parsed;
    }

    void threadLoop(Parser &parser)
    {
        for (;;) {
            qsizetype index;
            {
                std::unique_lock guard(m_lock);
                m_changed.wait(guard, [this] {
                    return m_quit || m_stopped || m_nextToParse >= m_entries.size()
                           || m_nextToParse - m_nextToTake < kWindow;
                });
                if (m_quit || m_stopped || m_nextToParse >= m_entries.size())
                    return;
                if (m_runState.GetRunning() == 0) {
                    m_stopped = true;
                    m_changed.notify_all();
                    return;
                }
                index = m_nextToParse++;
            }
            Parsed parsed = parse(parser, m_entries.at(index));
            std::lock_guard guard(m_lock);
            m_ready[std::size_t(index % kWindow)] = std::move(parsed);
            m_changed.notify_all();
        }
    }

    const EmlSourceFolder &m_folder;
    const QList<Entry> &m_entries;
    const RunState &m_runState;
    std::vector<Parser> m_parsers;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::array<std::optional<Parsed>, kWindow> m_ready; ///< entry i waits in slot i % kWindow
    qsizetype m_nextToParse = 0;
    qsizetype m_nextToTake = 0;
    bool m_stopped = false; ///< a parser saw the flag at 0
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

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
    if (!folder.open(pathTexts.first(), pathTexts.mid(1), &error) || !folder.list(&entries, &error)) {
        result.folderUnreadable = true;
        log(LogText::oneLine(
            QStringLiteral("Could not read folder %1: %2.").arg(result.listedFolder, error)));
    }
    result.total = entries.size();

    m_notifier.showProgress(true);
    m_notifier.setProgressRange(0, result.total);
    m_notifier.setProgressPos(0);
    log(QStringLiteral("Processing emails in selected Folder"));

    SummaryReader reader(folder, entries, m_reader, m_runState, m_parserThreads);
    qint64 index = 0;
    for (qsizetype taken = 0; taken < entries.size(); ++taken) {
        // Checked here too, so a file read ahead before Stop adds no row after it.
        if (m_runState.GetRunning() == 0) {
            result.stopped = true;
            break;
        }
        std::optional<Parsed> parsed = reader.take();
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
            log(LogText::oneLine(QStringLiteral("Could not read %1: %2. Skipped.")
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
    m_notifier.setProgressPos(result.total);
}
