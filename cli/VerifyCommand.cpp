// eml2nsf verify SOURCE FILE.nsf [--json] [--html REPORT.html]: did every message of the
// source arrive in the database?

#include "cli/CommandRegistry.h"
#include "convert/MessagePrefetcher.h"
#include "convert/SourceVerifier.h"
#include "convert/VerifyReport.h"
#include "store/FileNameCodec.h"
#include "store/FolderScan.h"
#include "store/FolderTree.h"
#include "store/OutputTarget.h"
#include "store/ReplacingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <cstdio>

#include <sys/stat.h>

namespace {

/// The database records no provenance, or it cannot be read or is not ours: the
/// check cannot say whether everything arrived.
constexpr int kExitCannotTell = 3;

// The statuses listed at the end are produced in runVerify: 2 by usageError, 1 by differences or a
// page that could not be written, 3 by kExitCannotTell. A change on one side needs the other
// changed too.
const char kUsage[] =
    "Usage: eml2nsf verify SOURCE FILE.nsf [--json] [--html REPORT.html]\n\n"
    "Checks that every .eml file of the folder tree SOURCE arrived in the database\n"
    "FILE.nsf. Walks SOURCE as a conversion does and reports, per folder and in total,\n"
    "the messages found, stored (exactly once), failed (with the reason the conversion\n"
    "gave), and missing (neither stored nor failed); memos whose file has changed or is\n"
    "gone, memos stored more than once, and files renamed since (found by their bytes).\n"
    "Every stored message is made into a memo again, as the conversion that stored it\n"
    "made it (text or HTML body), and every item and attachment compared with the\n"
    "stored memo's. Memos made from another source tree are counted, not compared. Paths are "
    "compared relative to SOURCE, so a tree that moved still\n"
    "verifies. The database is only read.\n\n"
    "  --json               print one JSON object instead of text (its keys are\n"
    "                       described in convert/VerifyReport.h)\n"
    "  --html REPORT.html   also write the report as a page for a person; refused when\n"
    "                       it names the database, a source message, a symbolic link,\n"
    "                       a FIFO, a device or a folder\n"
    "  --help               show this help\n\n"
    "Exit status: 0 when everything found is stored once or failed with its reason and\n"
    "nothing is changed, gone, duplicated or mismatched; 1 otherwise (or when the page\n"
    "could not be written); 2 on bad usage or a refused page; 3 when it cannot be told:\n"
    "the database records no sources (it was made before they were recorded), cannot be\n"
    "read, or is not a database of this program.\n";

// Serves bad arguments as well as a SOURCE that is not a folder, a missing database and a refused
// page, so these all end with status 2. Writing to standard error keeps the text out of the report
// or JSON on standard output.
int usageError(const QString &text)
{
    std::fprintf(stderr, "eml2nsf verify: %s\nRun 'eml2nsf verify --help'.\n",
                 text.toUtf8().constData());
    return cli::ExitUsage;
}

// Works on the text of the path alone: symbolic links are not resolved and the path need not
// exist. With /home/u as current folder, mail/../in/ becomes /home/u/in.
QString absolutePath(const QString &path)
{
    return QDir::cleanPath(
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// stat follows symbolic links, so a link to a folder passes. A stat that fails for whatever
// reason, a missing path or a denied one, gives false. The name is encoded back to bytes for the
// system call.
bool isFolder(const QString &path)
{
    struct stat st;
    return ::stat(FileNameCodec::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Accepts an entry of any type, a folder included, since the mode is not looked at; a link whose
// target is gone counts as missing.
bool exists(const QString &path)
{
    struct stat st;
    return ::stat(FileNameCodec::encode(path).constData(), &st) == 0;
}

// Goes from the cheap checks to the costly work: arguments, the two paths, the page's target, then
// the scan, the comparison and the output. Whatever ends with status 2 is therefore found before
// the source tree is walked.
int runVerify(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList positional;
    QString htmlPath;
    bool json = false;
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return cli::ExitOk;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg == "--html" || arg.startsWith("--html=")) {
            // The 7 is the length of "--html=", so --html=out.html leaves out.html. A bare --html=
            // leaves an empty name, which the check below turns into a usage error.
            if (arg.startsWith("--html="))
                htmlPath = FileNameCodec::decode(arg.mid(7));
            else if (i + 1 < argc)
                htmlPath = FileNameCodec::decode(QByteArray(argv[++i]));
            if (htmlPath.isEmpty())
                return usageError(QStringLiteral("--html needs a value"));
        } else if (arg.startsWith("-") && arg != "-") {
            return usageError(
                QStringLiteral("unknown option '%1'").arg(FileNameCodec::decode(arg)));
        } else {
            // A lone "-" is kept as a positional argument, because the option test above excludes
            // it.
            positional << FileNameCodec::decode(arg);
        }
    }
    if (positional.size() != 2)
        return usageError(positional.size() < 2
                              ? QStringLiteral("give SOURCE and FILE.nsf")
                              : QStringLiteral("unexpected argument '%1'").arg(positional.at(2)));
    // The scan and the page check get the absolute form, while the error message below quotes
    // SOURCE as it was typed.
    const QString source = absolutePath(positional.at(0));
    const QString database = positional.at(1);
    if (!isFolder(source))
        return usageError(QStringLiteral("%1 is not a folder").arg(positional.at(0)));
    // Tests presence alone. A file that is there but is no usable database passes, and its outcome
    // comes from the verifier's verdict, not as bad usage.
    if (!exists(database))
        return usageError(QStringLiteral("%1: no such file").arg(database));
    // The page is checked before anything is read: it must not land on the database,
    // on a message, or through a link.
    if (!htmlPath.isEmpty()) {
        // Tells the check what the page must not overwrite: the source tree, and the database
        // together with the words that describe it.
        outputtarget::Inputs inputs;
        inputs.sources << source;
        inputs.files.append({database, QStringLiteral("the database being read")});
        // An empty answer means the page may be written. Otherwise the answer is the end of a
        // sentence that begins with the page's name.
        if (const QString why = outputtarget::refusal(htmlPath, outputtarget::Kind::File, inputs);
            !why.isEmpty())
            return usageError(QStringLiteral("--html %1 %2").arg(htmlPath, why));
    }

    // The tree a conversion of SOURCE would walk: every folder that holds messages.
    FolderTree tree;
    // Lines from the scan go to standard error as they come, so with --json standard output still
    // holds one JSON object and nothing else.
    const ScanResult scan = ScanSourceFolder(tree, source, [](const QString &line) {
        std::fprintf(stderr, "eml2nsf verify: %s\n", line.toUtf8().constData());
    });
    // The scan may yield no root item, and then there is nothing to tick. The verifier is still
    // called with kNoItem, so the database is looked at in that case too.
    if (scan.rootItem != FolderTree::kNoItem)
        tree.SetCheck(scan.rootItem, true);
    // Messages are parsed on as many threads as a conversion uses, so checking a tree
    // takes no longer than converting it.
    SourceVerifier verifier(tree, {SourceVerifier::Depth::Deep, MessagePrefetcher::kParsers});
    const VerifyResult result = verifier.verify(scan.rootItem, database);

    if (json)
        std::fputs(QJsonDocument(verifyreport::json(result)).toJson(QJsonDocument::Indented),
                   stdout);
    else
        for (const QString &line : verifyreport::text(result))
            std::printf("%s\n", line.toUtf8().constData());
    // Standard output is buffered when it goes to a pipe or a file. Flushing puts the report out
    // before the page is written and before an error about the page can appear.
    std::fflush(stdout);
    if (!htmlPath.isEmpty()) {
        // Whole or not at all: a reader never sees half a report, and a failed write
        // leaves an earlier report as it was.
        if (const QString error = writeReplacingFile(htmlPath, verifyreport::html(result).toUtf8());
            !error.isEmpty()) {
            // This return comes before the verdict is looked at: a page that could not be written
            // gives status 1 even when everything arrived, or when the verdict would have given 3.
            // The report on standard output has been printed by then.
            std::fprintf(stderr, "eml2nsf verify: the report %s could not be written: %s\n",
                         htmlPath.toUtf8().constData(), error.toUtf8().constData());
            return cli::ExitAborted;
        }
    }
    // There is no default label, so a compiler that checks enum switches can point out a verdict
    // added later. Until it gets a case, such a verdict would fall through to status 3, not to
    // success.
    switch (result.verdict) {
    case VerifyResult::Verdict::Ok:
        return cli::ExitOk;
    case VerifyResult::Verdict::Differences:
        return cli::ExitAborted;
    case VerifyResult::Verdict::CannotTell:
    case VerifyResult::Verdict::Unreadable:
        break;
    }
    return kExitCannotTell;
}

// Constructed during static initialization; it carries the pointer through which runVerify is
// reached, as no other code here calls it.
const cli::CommandRegistration registration(
    {QStringLiteral("verify"),
     QStringLiteral("check that every message of a source arrived in a database"), runVerify});

} // namespace
