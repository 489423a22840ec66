// eml2nsf convert SOURCE (--out FOLDER | --into FILE.nsf) [options]: the Save command of the
// window without a window: scan SOURCE, check every folder, run the conversion.

#include "cli/CommandRegistry.h"
#include "cli/ConsoleNotifier.h"
#include "cli/InterruptStop.h"
#include "cli/SingleFileConvert.h"
#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "core/RunState.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"
#include "store/FolderTree.h"
#include "store/OutputTarget.h"
#include "store/ReplacingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: eml2nsf convert SOURCE (--out FOLDER | --into FILE.nsf [--retry-failed])\n"
    "                      [--html] [--verbose] [--log FILE]\n\n"
    "Converts every .eml file of the folder tree SOURCE into a database: one folder per\n"
    "source folder, in the same hierarchy, and one mail memo per message. Shows a progress\n"
    "bar when the output is a terminal, every warning and failure, and the closing lines:\n"
    "the counts, each failure and warning again with its file, the time taken and the rate.\n"
    "Ctrl-C, SIGTERM and SIGHUP stop after the message in hand; the database is closed\n"
    "and stays valid. A closed output pipe drops the log lines, not the conversion.\n\n"
    "  --out FOLDER      create a new database FOLDER/EML2NSFConversion_<date-time>/output.nsf;\n"
    "                    FOLDER is created if missing\n"
    "  --into FILE.nsf   add the folders and memos to that database; it is created from the\n"
    "                    template if no such file exists. A message an earlier run stored\n"
    "                    in the same folder (same bytes) is not stored again: it counts\n"
    "                    as already present, so a stopped or killed run can simply be\n"
    "                    run again\n"
    "  --retry-failed    with --into an existing database: try again only the files that\n"
    "                    database lists as failed or skipped\n"
    "  --html            store message bodies as HTML (default: plain text)\n"
    "  -v, --verbose     also show a line per folder and per message\n"
    "  --log FILE        write every line, as the window's log has them, to FILE (UTF-8);\n"
    "                    FILE is replaced when the run ends, and left as it was if the\n"
    "                    log cannot be written whole\n"
    "  --help            show this help\n\n"
    "SOURCE may also be one .eml file (with --into), for developers.\n\n"
    "Messages over 1024 MB are not read; each gets its own line.\n\n"
    "Nothing is written over an input: an output that is a source message, the database\n"
    "(for --log), a symbolic link, a FIFO, a device or a folder is refused before anything\n"
    "is read or written, and so is a database or log inside SOURCE named like a message.\n\n"
    "Exit status:\n"
    "  0  the run ended and every message found is stored (or was already)\n"
    "  1  the run was aborted or stopped, SOURCE holds no .eml file or could not be read,\n"
    "     or the log could not be written\n"
    "  2  bad usage, or an output that must not be written\n"
    "  3  the run ended, but messages failed, were skipped, or are missing or duplicated\n"
    "     in the database (the closing lines name them)\n";

int usageError(const QString &text)
{
    std::fprintf(stderr, "eml2nsf convert: %s\nRun 'eml2nsf convert --help'.\n",
                 text.toUtf8().constData());
    return cli::ExitUsage;
}

// For a well-formed command that cannot go on, such as an output folder that cannot be made: exit
// code 1 instead of 2, and no pointer to --help.
int failure(const QString &text)
{
    std::fprintf(stderr, "eml2nsf convert: %s\n", text.toUtf8().constData());
    return cli::ExitAborted;
}

// An empty string means the option was not given. parseOptions refuses an empty value, so `--out=`
// cannot pass for a missing --out, and runConvert can test the strings alone.
struct Options {
    QString source;
    QString out;
    QString into;
    QString logFile;
    bool html = false;
    bool retryFailed = false;
    bool verbose = false;
    bool help = false;
};

/// Reads the arguments after "convert". Paths keep their bytes (FileNameCodec), so a
/// name that is not valid UTF-8 still names the same file. Empty on success, else why.
QString parseOptions(int argc, char **argv, Options *options)
{
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // Takes both spellings: `--out=mail` yields "mail" from the argument itself, `--out mail`
        // takes the next one. `i` is captured by reference, so ++i also keeps the loop from
        // reading that value again as SOURCE.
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
        } else if (arg == "--retry-failed") {
            options->retryFailed = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options->verbose = true;
        } else if (arg == "--out" || arg.startsWith("--out=")) {
            if (const QString e = value("--out", &options->out); !e.isEmpty())
                return e;
        } else if (arg == "--into" || arg.startsWith("--into=")) {
            if (const QString e = value("--into", &options->into); !e.isEmpty())
                return e;
        } else if (arg == "--log" || arg.startsWith("--log=")) {
            if (const QString e = value("--log", &options->logFile); !e.isEmpty())
                return e;
        } else if (arg.startsWith("-") && arg != "-") {
            // `--output` ends here too, since the tests above want the whole name or the name
            // followed by '='. A lone "-" is let through to the SOURCE branches.
            return QStringLiteral("unknown option '%1'").arg(FileNameCodec::decode(arg));
        } else if (!options->source.isEmpty()) {
            return QStringLiteral("unexpected argument '%1'").arg(FileNameCodec::decode(arg));
        } else {
            options->source = FileNameCodec::decode(arg);
        }
    }
    // Only single arguments have been judged so far. Rules between options wait in runConvert,
    // after --help is answered, so `convert --help` needs no SOURCE.
    return {};
}

// Joins a relative path to the current folder and tidies it as text, so the path need not exist
// yet: in /home/u, `mail/../out` becomes /home/u/out.
QString absolutePath(const QString &path)
{
    return QDir::cleanPath(
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

QString errnoText(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

/// As `mkdir -p`: every missing folder of `path`, made with the usual permissions.
/// Empty on success, else why not.
QString makeFolders(const QString &path)
{
    const QByteArray bytes = FileNameCodec::encode(path);
    // The search starts at 1 to step over a leading slash. For /a/b/c the loop tries /a, then
    // /a/b; then no slash is left, `slash` is -1 and the whole path is tried last.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? bytes : bytes.left(slash);
        if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("%1 could not be created (%2)")
                .arg(FileNameCodec::decode(prefix), errnoText(errno));
        if (slash < 0)
            break;
    }
    // EEXIST also comes back when a plain file has that name, so this stat is what proves that a
    // folder is there. It follows links, so a link to a folder will do.
    struct stat st;
    if (::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    return {};
}

/// Every output, checked before anything is read or written: none may land on an input,
/// on another output, or through a link. Empty when all may be written, else why not.
QString outputRefusal(const Options &options)
{
    struct Output {
        const char *option;
        QString path;
        outputtarget::Kind kind;
        const char *what; ///< what it is to the outputs checked after it
    };
    const Output outputs[] = {
        {"--out", options.out, outputtarget::Kind::RunFolder, "the output folder"},
        {"--into", options.into, outputtarget::Kind::Database, "the database being written"},
        {"--log", options.logFile, outputtarget::Kind::File, "the log"},
    };
    outputtarget::Inputs inputs;
    inputs.sources << options.source;
    for (const Output &output : outputs) {
        if (output.path.isEmpty())
            continue;
        if (const QString why = outputtarget::refusal(output.path, output.kind, inputs);
            !why.isEmpty())
            return QStringLiteral("%1 %2 %3").arg(QLatin1String(output.option), output.path, why);
        inputs.files.append({output.path, QLatin1String(output.what)});
    }
    return {};
}

/// What an output path is now: absent, a folder, or something else.
enum class PathKind { Missing, Folder, Other };
// Only ENOENT means Missing. Another failure of stat, such as no permission to search a parent
// folder, gives Other, as a plain file does, so the checks in runConvert do not take the path for
// a free name.
PathKind pathKind(const QString &path)
{
    struct stat st;
    if (::stat(FileNameCodec::encode(path).constData(), &st) != 0)
        return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

// Hours and minutes appear only once they are reached: 2500 ms gives "2.5 s", 75000 gives "1:15"
// and 3725000 gives "1:02:05". From a minute up the fraction is dropped.
QString duration(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    if (seconds >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60,
                                 seconds % 60);
    if (seconds >= 60)
        return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
    return QString::asprintf("%.1f s", double(ms) / 1000.0);
}

/// After the counts: every failure and warning again, with its file and reason, so
/// they need not be searched for among the lines above; then the time and the rate.
void printClosingLines(const ConversionRun &run, qint64 elapsedMs, ConsoleNotifier &notifier)
{
    for (const FolderWalk::Problem &p : run.problems()) {
        const char *kind = p.kind == FolderWalk::Problem::Kind::Warning   ? "Warning"
                           : p.kind == FolderWalk::Problem::Kind::Skipped ? "Skipped"
                                                                          : "Failed";
        // The three-argument form of arg() fills all places in one pass, so a path that itself
        // contains "%3" is printed as it is.
        notifier.appendLog(QStringLiteral("%1: %2: %3").arg(QLatin1String(kind), p.path, p.reason));
    }
    // run.problems() may hold fewer entries than problemCount() counted. The difference is told,
    // so that the list does not pass for complete: 1200 counted and 1000 listed give 200 more.
    const qint64 notListed = run.problemCount() - qint64(run.problems().size());
    if (notListed > 0)
        notifier.appendLog(
            QStringLiteral("... and %1 more failures and warnings, each in the lines above.")
                .arg(notListed));
    const qint64 done = run.counts().done();
    // A run of 0 ms gives a rate of 0 instead of a division by zero. Adding 0.5 before the cast
    // below rounds to the nearest whole number: 1234 messages in 5000 ms are 246.8 a second, shown
    // as 247.
    const double rate = elapsedMs > 0 ? double(done) * 1000.0 / double(elapsedMs) : 0.0;
    notifier.appendLog(QStringLiteral("Time taken: %1, %2 messages a second.")
                           .arg(duration(elapsedMs))
                           .arg(qint64(rate + 0.5)));
    for (const QString &line : run.checkLines())
        notifier.appendLog(line);
}

/// The conversion proper, once every argument is checked: as the Open command does,
/// the tree of the folders that hold messages, then, as the user would before Save,
/// every folder checked, and the run.
int convertTree(const Options &options, ConsoleNotifier &notifier)
{
    FolderTree tree;
    const ScanResult scan =
        ScanSourceFolder(tree, absolutePath(options.source),
                         [&notifier](const QString &line) { notifier.appendLog(line); });
    if (!scan.rootReadable) {
        // The scan said why in its own line; a run would only report "Saved 0".
        notifier.appendLog(
            QStringLiteral("Nothing was converted: the source folder cannot be read."));
        return cli::ExitAborted;
    }
    if (scan.rootItem != FolderTree::kNoItem)
        tree.SetCheck(scan.rootItem, true);
    bool anyMessages = false;
    for (FolderTree::Item item = scan.rootItem; item != FolderTree::kNoItem && !anyMessages;
         item = tree.GetNextCheckedItem(item))
        anyMessages = tree.GetItemData(item) != 0;
    if (!anyMessages) {
        // An empty database would read as a conversion that found nothing to do.
        notifier.appendLog(QStringLiteral("No .eml files under %1.").arg(options.source));
        return cli::ExitAborted;
    }

    // A missing output folder is made, as `mkdir -p` would; so is the folder of a new
    // database named with --into.
    const QString outputFolder = options.into.isEmpty()
                                     ? absolutePath(options.out)
                                     : QFileInfo(absolutePath(options.into)).absolutePath();
    if (const QString error = makeFolders(outputFolder); !error.isEmpty())
        return failure(QStringLiteral("the output folder %1.").arg(error));

    RunState state;
    if (!state.tryBegin())
        return cli::ExitAborted; // cannot happen: nothing else runs in this process
    CEmlConverter engine;
    ConversionRun run(tree, engine, state, notifier);
    run.m_settings.m_nOutputMode = options.into.isEmpty() ? 0 : 1;
    run.m_settings.m_strOutputPath =
        options.into.isEmpty() ? absolutePath(options.out) : absolutePath(options.into);
    run.m_settings.m_nBodyFormat = options.html ? 1 : 0;
    // --into means "this database, made if missing"; a retry needs the one it retries.
    run.m_settings.m_bCreateMissingNsf = !options.retryFailed;
    run.m_settings.m_bRetryFailed = options.retryFailed;
    run.setCheckLogged(false); // printed last, after the closing list
    run.prepare();
    QElapsedTimer clock;
    clock.start();
    {
        const InterruptStop interrupt([&state] {
            state.SetRunning(0);
            std::fputs(
                "\neml2nsf: stopping after the message in hand (signal again to quit at once)\n",
                stderr);
        });
        run.SaveThreadProc();
    }
    if (run.outcome() != ConversionRun::Outcome::Aborted)
        printClosingLines(run, clock.elapsed(), notifier);
    std::fflush(stdout);
    if (run.outcome() != ConversionRun::Outcome::Completed)
        return cli::ExitAborted;
    // The run went through, but a script must still tell "all there" from "some left".
    return run.everythingStored() ? cli::ExitOk : cli::ExitIncomplete;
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
    if (const QString refused = outputRefusal(options); !refused.isEmpty())
        return usageError(refused);
    if (options.retryFailed &&
        (options.into.isEmpty() || pathKind(options.into) != PathKind::Other))
        return usageError(QStringLiteral(
            "--retry-failed needs the database of the earlier run: --into FILE.nsf"));

    // One message on its own: the developers' entry.
    if (S_ISREG(st.st_mode) &&
        options.source.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) {
        if (options.into.isEmpty())
            return usageError(QStringLiteral("a single .eml file is converted --into a database"));
        return convertSingleFile(options.source, options.into, options.html);
    }
    if (!S_ISDIR(st.st_mode))
        return usageError(QStringLiteral("%1 is not a folder of .eml files").arg(options.source));

    // The log replaces its file only once it is whole: a run that fails or is killed
    // leaves the file as it was.
    std::unique_ptr<ReplacingFile> logFile;
    if (!options.logFile.isEmpty()) {
        logFile = std::make_unique<ReplacingFile>(absolutePath(options.logFile));
        if (const QString error = logFile->open(); !error.isEmpty())
            return usageError(
                QStringLiteral("--log %1 cannot be written (%2)").arg(options.logFile, error));
    }

    ConsoleNotifier notifier(stdout, stderr, ::isatty(::fileno(stdout)) == 1);
    notifier.setVerbose(options.verbose);
    notifier.setLogFile(logFile ? logFile->stream() : nullptr);
    const int exitCode = convertTree(options, notifier);
    if (logFile) {
        if (const QString error = logFile->commit(); !error.isEmpty()) {
            std::fprintf(stderr,
                         "eml2nsf convert: the log %s could not be written (%s); "
                         "the file is as it was.\n",
                         options.logFile.toUtf8().constData(), error.toUtf8().constData());
            return exitCode == cli::ExitOk ? cli::ExitAborted : exitCode;
        }
    }
    return exitCode;
}

// Built during static initialisation with the function to call for the word "convert". The
// variable is not used again; its construction is what counts.
const cli::CommandRegistration registration(
    {QStringLiteral("convert"),
     QStringLiteral("convert a folder tree of .eml files into a database"), runConvert});

} // namespace
