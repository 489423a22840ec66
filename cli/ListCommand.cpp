// eml2nsf list FOLDER [--json]: the grid's rows for one folder, as the window lists it.

#include "cli/CommandRegistry.h"
#include "cli/InterruptStop.h"
#include "cli/ListPrinter.h"
#include "convert/CEmlConverter.h"
#include "core/RunState.h"
#include "store/EmlSourceFolder.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"
#include "store/FolderTree.h"
#include "store/ListingJob.h"
#include "store/LogText.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: eml2nsf list FOLDER [--json]\n\n"
    "Lists the messages of FOLDER (its .eml files, not those of its subfolders) as the\n"
    "window's grid shows them: S.No., Attachment, To, From, Subject, Date/Time and the\n"
    "file name, then the total. Files that cannot be read are reported on standard\n"
    "error. Ctrl-C stops the listing after the file in hand.\n\n"
    "  --json      print the rows as one JSON array of objects (sNo, attachment, to,\n"
    "              from, subject, dateTime, fileName); the total goes to standard error\n"
    "  -h, --help  show this help\n\n"
    "Exit status: 0 when the folder was listed, 1 when the listing was stopped or\n"
    "FOLDER could not be read, 2 on bad usage (FOLDER missing or not a folder).\n";

constexpr char kHelpHint[] = "Run 'eml2nsf list --help'.\n";

int usageError(const char *problem, const char *argument = nullptr)
{
    if (argument)
        std::fprintf(stderr, "eml2nsf list: %s '%s'\n%s", problem, argument, kHelpHint);
    else
        std::fprintf(stderr, "eml2nsf list: %s\n%s", problem, kHelpHint);
    return cli::ExitUsage;
}

/// The width to fit the table to: the terminal's, else $COLUMNS as shells export it,
/// else none (a pipe or a file gets the full columns).
int tableWidth()
{
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 0;
}

int runList(int argc, char **argv)
{
    const char *folderArg = nullptr;
    bool json = false;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded &&
                   (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::fputs(kUsage, stdout);
            return cli::ExitOk;
        } else if (!optionsEnded && std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option", arg);
        } else if (folderArg) {
            return usageError("unexpected argument", arg);
        } else {
            folderArg = arg;
        }
    }
    if (!folderArg || folderArg[0] == '\0')
        return usageError("FOLDER is missing");

    QCoreApplication app(argc, argv);
    // The folder is taken byte for byte, so a name that is not UTF-8 still opens.
    const QString folder = FileNameCodec::decode(QByteArray(folderArg));
    struct stat st;
    const int statResult = ::stat(folderArg, &st);
    if (statResult != 0 || !S_ISDIR(st.st_mode)) {
        // A FOLDER that is not one is bad usage, as a SOURCE of convert is.
        const char *reason = statResult != 0 ? std::strerror(errno) : "not a folder";
        std::fprintf(stderr, "eml2nsf list: %s: %s\n%s", folderArg, reason, kHelpHint);
        return cli::ExitUsage;
    }

    // A folder that cannot be read is an error here, not an empty list.
    {
        EmlSourceFolder probe;
        QList<EmlSourceFolder::Entry> entries;
        QString error;
        if (!probe.open(folder, {}, &error) || !probe.list(&entries, &error)) {
            std::fprintf(stderr, "eml2nsf list: %s: %s\n", folderArg,
                         qPrintable(LogText::oneLine(error)));
            return cli::ExitAborted;
        }
    }

    // The listing works on a tree item, as in the window: here a lone root item.
    FolderTree tree;
    const FolderTree::Item item = tree.InsertItem(folder);
    tree.SetItemData(item, FolderHasEml(folder) ? 1 : 0);

    RunState runState;
    runState.tryBegin();
    ListPrinter printer(json ? ListPrinter::Format::Json : ListPrinter::Format::Table, stdout,
                        stderr, tableWidth());
    CEmlConverter converter;
    std::vector<MessageSummary> summaries;
    ListingJob::Result result;
    {
        const InterruptStop interrupt([&runState] { runState.SetRunning(0); });
        result = ListingJob(runState, printer, converter).run(tree, item, summaries);
    }
    printer.finish();
    return result.stopped || result.folderUnreadable ? cli::ExitAborted : cli::ExitOk;
}

const cli::CommandRegistration registration({QStringLiteral("list"),
                                             QStringLiteral("list the messages of one folder"),
                                             runList});

} // namespace
