// eml2nsf convert SOURCE (--out FOLDER | --into FILE.nsf) [--html]: the Save command of
// the window without a window: scan SOURCE, check every folder, run the conversion.

#include "core/RunState.h"
#include "cli/CommandRegistry.h"
#include "cli/ConsoleNotifier.h"
#include "cli/InterruptStop.h"
#include "cli/SingleFileConvert.h"
#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"
#include "store/FolderTree.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: eml2nsf convert SOURCE (--out FOLDER | --into FILE.nsf) [--html]\n\n"
    "Converts every .eml file of the folder tree SOURCE into a database: one folder per\n"
    "source folder, in the same hierarchy, and one mail memo per message. Prints the\n"
    "same log lines as the window, and a progress bar when the output is a terminal.\n"
    "Ctrl-C, SIGTERM and SIGHUP stop after the message in hand; the database is closed\n"
    "and stays valid. A closed output pipe drops the log lines, not the conversion.\n\n"
    "  --out FOLDER      create a new database FOLDER/EML2NSFConversion_<date-time>/output.nsf\n"
    "  --into FILE.nsf   add the folders and memos to an existing database\n"
    "  --html            store message bodies as HTML (default: plain text)\n"
    "  --help            show this help\n\n"
    "SOURCE may also be one .eml file (with --into), for developers.\n\n"
    "Messages over 1024 MB are not read; each gets its own line.\n\n"
    "Exit status: 0 when the run ended, 1 when it was aborted or stopped or SOURCE could\n"
    "not be read, 2 on bad usage.\n";

int usageError(const QString &text)
{
    std::fprintf(stderr, "eml2nsf convert: %s\n\n%s", text.toUtf8().constData(), kUsage);
    return cli::ExitUsage;
}

struct Options {
    QString source;
    QString out;
    QString into;
    bool html = false;
    bool help = false;
};

/// Reads the arguments after "convert". Paths keep their bytes (FileNameCodec), so a
/// name that is not valid UTF-8 still names the same file. Empty on success, else why.
QString parseOptions(int argc, char **argv, Options *options)
{
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        auto value = [&](const char *name, QString *target) -> QString {
            const QByteArray prefix = QByteArray(name) + '=';
            if (arg.startsWith(prefix)) {
                *target = FileNameCodec::decode(arg.mid(prefix.size()));
            } else if (i + 1 < argc) {
                *target = FileNameCodec::decode(QByteArray(argv[++i]));
            } else {
                return QStringLiteral("%1 needs a value").arg(QLatin1String(name));
            }
            if (target->isEmpty())
                return QStringLiteral("%1 needs a value").arg(QLatin1String(name));
            return {};
        };
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--html") {
            options->html = true;
        } else if (arg == "--out" || arg.startsWith("--out=")) {
            if (const QString e = value("--out", &options->out); !e.isEmpty())
                return e;
        } else if (arg == "--into" || arg.startsWith("--into=")) {
            if (const QString e = value("--into", &options->into); !e.isEmpty())
                return e;
        } else if (arg.startsWith("-") && arg != "-") {
            return QStringLiteral("unknown option '%1'").arg(FileNameCodec::decode(arg));
        } else if (!options->source.isEmpty()) {
            return QStringLiteral("unexpected argument '%1'").arg(FileNameCodec::decode(arg));
        } else {
            options->source = FileNameCodec::decode(arg);
        }
    }
    return {};
}

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path
                                                             : QDir::currentPath() + QLatin1Char('/') + path);
}

int runConvert(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the template is found beside the program

    Options options;
    if (const QString error = parseOptions(argc, argv, &options); !error.isEmpty())
        return usageError(error);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return cli::ExitOk;
    }
    if (options.source.isEmpty())
        return usageError(QStringLiteral("no SOURCE given"));
    if (options.out.isEmpty() == options.into.isEmpty())
        return usageError(QStringLiteral("give exactly one of --out FOLDER and --into FILE.nsf"));

    struct stat st;
    if (::stat(FileNameCodec::encode(options.source).constData(), &st) != 0)
        return usageError(QStringLiteral("%1: no such file or folder").arg(options.source));

    // One message on its own: the developers' entry.
    if (S_ISREG(st.st_mode) && options.source.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) {
        if (options.into.isEmpty())
            return usageError(QStringLiteral("a single .eml file is converted --into a database"));
        return convertSingleFile(options.source, options.into, options.html);
    }
    if (!S_ISDIR(st.st_mode))
        return usageError(QStringLiteral("%1 is not a folder of .eml files").arg(options.source));

    // As the Open command does: the tree of the folders that hold messages, then, as
    // the user would before Save, every folder checked.
    ConsoleNotifier notifier(stdout, stderr, ::isatty(::fileno(stdout)) == 1);
    FolderTree tree;
    const ScanResult scan = ScanSourceFolder(tree, absolutePath(options.source),
                                             [&notifier](const QString &line) { notifier.appendLog(line); });
    if (!scan.rootReadable) {
        // The scan said why in its own line; a run would only report "Saved 0".
        notifier.appendLog(QStringLiteral("Nothing was converted: the source folder cannot be read."));
        return cli::ExitAborted;
    }
    if (scan.rootItem != FolderTree::kNoItem)
        tree.SetCheck(scan.rootItem, true);

    RunState state;
    if (!state.tryBegin())
        return cli::ExitAborted; // cannot happen: nothing else runs in this process
    CEmlConverter engine;
    ConversionRun run(tree, engine, state, notifier);
    run.m_settings.m_nOutputMode = options.into.isEmpty() ? 0 : 1;
    run.m_settings.m_strOutputPath = options.into.isEmpty() ? absolutePath(options.out)
                                                            : absolutePath(options.into);
    run.m_settings.m_nBodyFormat = options.html ? 1 : 0;
    run.prepare();
    {
        const InterruptStop interrupt([&state] {
            state.SetRunning(0);
            std::fputs("\neml2nsf: stopping after the message in hand (signal again to quit at once)\n",
                       stderr);
        });
        run.SaveThreadProc();
    }
    std::fflush(stdout);
    return run.outcome() == ConversionRun::Outcome::Completed ? cli::ExitOk : cli::ExitAborted;
}

const cli::CommandRegistration registration(
    {QStringLiteral("convert"), QStringLiteral("convert a folder tree of .eml files into a database"),
     runConvert});

} // namespace
