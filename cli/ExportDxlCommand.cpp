// eml2nsf export-dxl FILE.nsf OUTDIR [--body richtext|mime]: a database as DXL files and an
// import agent, the way into a real Notes or Domino.

#include "cli/CommandRegistry.h"
#include "cli/ConsoleNotifier.h"
#include "cli/InterruptStop.h"
#include "export/DxlExport.h"
#include "store/FileNameCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

// Keep the statuses promised at the end in step with runExportDxl: 0 and 1 come from the result of
// the run, 2 comes from usageError.
const char kUsage[] =
    "Usage: eml2nsf export-dxl FILE.nsf OUTDIR [--body richtext|mime] [--verbose]\n\n"
    "Writes the memos of a database as DXL (Domino XML) files into OUTDIR, for import into\n"
    "a real Notes or Domino database: one or more files per Notes folder (at most 2,000\n"
    "memos and about 64 MB each), manifest.json listing them, the LotusScript agent\n"
    "ImportIntoNotes.lss that imports them and files each memo in its folder, and\n"
    "README.txt saying how to run it. OUTDIR is made if missing; a folder that is not\n"
    "empty is refused unless it holds an earlier export of the same database, which is\n"
    "then replaced whole. The database is only read.\n\n"
    "  --body richtext   the Body as rich-text paragraphs (default); an HTML body's text,\n"
    "                    with the HTML kept as the attachment body.html\n"
    "  --body mime       each memo as one MIME message, as Notes stores Internet mail;\n"
    "                    the shape to try first for mail with HTML\n"
    "  -v, --verbose     also show a line per file written\n"
    "  --help            show this help\n\n"
    "Ctrl-C stops after the memo in hand; the files written so far are complete.\n\n"
    "Exit status: 0 when every memo was exported, 1 when something could not be (each\n"
    "is named; the rest is still exported) or the export was refused or stopped, 2 on\n"
    "bad usage.\n";

// Hands back the bad-usage status, so a caller can print the problem and leave in one return
// statement. The text goes to standard error, and standard output stays free of it.
int usageError(const QString &text)
{
    std::fprintf(stderr, "eml2nsf export-dxl: %s\nRun 'eml2nsf export-dxl --help'.\n",
                 text.toUtf8().constData());
    return cli::ExitUsage;
}

// Reads the arguments from index 2, after the program and the command name, and starts the
// exporter once they have been accepted. They are handled in order: --help ends the scan at once
// with status 0, but an unknown option standing before it is reported instead.
int runExportDxl(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DxlExport::Options options;
    QStringList paths;
    bool verbose = false;
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return cli::ExitOk;
        }
        if (arg == "--verbose" || arg == "-v") {
            verbose = true;
        } else if (arg == "--body" || arg.startsWith("--body=")) {
            // Stays empty when --body is the last argument or is written as --body= with nothing
            // after it. Empty matches neither shape, so both cases end in the usage error below.
            // The 7 is the length of "--body=": --body=mime leaves mime.
            QByteArray value;
            if (arg.startsWith("--body="))
                value = arg.mid(7);
            else if (i + 1 < argc)
                value = argv[++i];
            if (value == "richtext")
                options.body = DxlBodyShape::RichText;
            else if (value == "mime")
                options.body = DxlBodyShape::Mime;
            else
                return usageError(QStringLiteral("--body takes richtext or mime"));
        } else if (arg.startsWith("-") && arg != "-") {
            return usageError(
                QStringLiteral("unknown option '%1'").arg(FileNameCodec::decode(arg)));
        } else {
            // A lone "-" also lands here and counts as a path, because the option test above lets
            // it through.
            paths.append(FileNameCodec::decode(arg));
        }
    }
    // With three or more paths the first surplus one is quoted, so paths[2] is read just when it
    // exists.
    if (paths.size() != 2)
        return usageError(paths.size() < 2
                              ? QStringLiteral("name the database and the output folder")
                              : QStringLiteral("unexpected argument '%1'").arg(paths[2]));
    options.database = paths[0];
    options.outDir = paths[1];

    ConsoleNotifier notifier(stdout, stderr, ::isatty(::fileno(stdout)) == 1);
    notifier.setVerbose(verbose);
    // Set from the thread of InterruptStop and read by the exporter while it runs, hence atomic.
    // It is declared before both objects that refer to it, so it is destroyed after them.
    std::atomic<bool> stop{false};
    const InterruptStop interrupt([&stop] { stop = true; });
    DxlExport exporter(options, notifier);
    // The sense is reversed here: the exporter asks whether to go on, the flag says to stop. It
    // has to be set before run().
    exporter.setKeepGoing([&stop] { return !stop.load(); });
    QElapsedTimer clock;
    clock.start();
    const DxlExport::Result result = exporter.run();
    // An export that never started has no counts to sum up, so the reason is printed alone and the
    // summary is skipped.
    if (!result.started) {
        std::fprintf(stderr, "eml2nsf export-dxl: %s\n", result.error.toUtf8().constData());
        return cli::ExitAborted;
    }
    // The clock gives milliseconds; divided by 1000.0 and shown with one decimal, 12345 becomes
    // 12.3 s.
    notifier.appendLog(QStringLiteral("Exported %1 of %2 memos into %3 files in %4 (%5 with "
                                      "changes to fit Notes, %6 not exported). Time taken: %7 s.")
                           .arg(result.memos)
                           .arg(result.total)
                           .arg(result.files)
                           .arg(options.outDir)
                           .arg(result.changed)
                           .arg(result.failed)
                           .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    // A stopped run did start, so its text was not printed above; it follows the counts of what
    // was written before the stop.
    if (!result.error.isEmpty() && result.stopped)
        notifier.appendLog(result.error);
    return result.complete ? cli::ExitOk : cli::ExitAborted;
}

// Built during static initialization. This is the one place that hands out runExportDxl; nothing
// else here calls it.
const cli::CommandRegistration registration({QStringLiteral("export-dxl"),
                                             QStringLiteral("export a database as DXL for Notes"),
                                             runExportDxl});

} // namespace
