#pragma once

#include "core/MessageSummary.h"
#include "store/FolderTree.h"

#include <QString>
#include <QStringList>

#include <vector>

class MessageSummaryReader;
class RunNotifier;
class RunState;

/// The number of entries of a folder whose names end in ".eml" in any letter case and
/// that are not folders; 0 when the folder cannot be read.
qint64 CountEmlFiles(const QString &folderPath);

/// @short The folder listing job: one MessageSummary row per message file of one folder,
/// in the file-system order, reported through a RunNotifier as the window's grid and log
/// show them. Free of widgets; the window runs it on its worker thread, the command line
/// on its main thread.
///
/// The running flag is polled before each file, so Stop ends the listing between files,
/// and a log line before the total says the listing was stopped; the flag is cleared
/// when the job ends. A file that cannot be read gets its own log line with the reason
/// and no row.
class ListingJob {
public:
    struct Result {
        QString listedFolder;  ///< folder path, when the item holds messages
        qint64 total = 0;      ///< message entries found
        qint64 rows = 0;       ///< rows listed
        qint64 unreadable = 0; ///< files that could not be read
        bool stopped = false;  ///< Stop ended the listing early
        bool folderUnreadable = false;
    };

    /// Parsing a message is most of a listing's work, so by default two threads read and
    /// parse the next files (one core each on a two-core machine) while the job's own
    /// thread hands the last row over, which in the window waits for the grid.
    static constexpr int kDefaultParserThreads = 2;

    ListingJob(RunState &runState, RunNotifier &notifier, MessageSummaryReader &reader);

    /// Threads that read and parse ahead; 0 parses each file on the job's thread when its
    /// row is due. Rows keep the file order either way, and Stop acts between files. The
    /// first parser uses the job's reader, each further one a reader of its own.
    void setParserThreads(int threads) { m_parserThreads = threads < 0 ? 0 : threads; }

    /// Lists the folder of a tree item; `summaries` is emptied first and receives the
    /// rows in order, each with strFileName filled.
    Result run(const FolderTree &tree, FolderTree::Item item,
               std::vector<MessageSummary> &summaries);
    /// The same for an item given by its path texts (the root path, then the folder
    /// names down to the item) and its item data.
    Result run(const QStringList &pathTexts, std::uint32_t itemData,
               std::vector<MessageSummary> &summaries);

    static constexpr const char *kTotalCaption = "Orvotek EML to NSF Converter";

private:
    void log(const QString &line);
    void listMessages(const QStringList &pathTexts, const QString &folderName,
                      std::vector<MessageSummary> &summaries, Result &result);

    RunState &m_runState;
    RunNotifier &m_notifier;
    MessageSummaryReader &m_reader;
    int m_parserThreads = kDefaultParserThreads;
};
