// eml2nsf inspect FILE.nsf [--json]: what a conversion wrote, for users and reviewers.

#include "cli/CommandRegistry.h"
#include "notes/NsfInspector.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: eml2nsf inspect FILE.nsf [--json]\n\n"
                      "Shows a database: its title, its folders with their documents, and every\n"
                      "document's items in order (name, type, value) and attachments (name, size,\n"
                      "SHA-256). The database is only read.\n\n"
                      "  --json   print one JSON object instead of text\n"
                      "  --help   show this help\n";

constexpr char kHelpHint[] = "Run 'eml2nsf inspect --help'.\n";

// Reads the arguments, then the database once, then prints it in one of two forms. Notes and
// errors go to standard error, so with --json standard output can be piped straight into a parser.
int runInspect(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString path;
    bool json = false;
    // Skips the program name and the word "inspect".
    const QStringList args = app.arguments().mid(2);
    for (const QString &arg : args) {
        // Answered as soon as it is met, so `inspect --help` needs no database and later arguments
        // are not looked at.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return cli::ExitOk;
        }
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            // An unknown option and a second file name are told apart only for the wording; both
            // end with the bad-usage code.
            std::fprintf(stderr, "eml2nsf inspect: %s '%s'\n%s",
                         arg.startsWith(QLatin1String("--")) ? "unknown option"
                                                             : "unexpected argument",
                         qPrintable(arg), kHelpHint);
            return cli::ExitUsage;
        } else {
            path = arg;
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "eml2nsf inspect: FILE.nsf is missing: name the database to show\n%s",
                     kHelpHint);
        return cli::ExitUsage;
    }
    // A journal left by a writer that died mid-write is rolled back by the read; say so,
    // since the file changes back to its last commit.
    const QFileInfo journal(path + QStringLiteral("-journal"));
    // Noted before the read, because the read removes the journal as it rolls back. An empty
    // journal does not count as an unfinished write.
    const bool hadJournal = journal.exists() && journal.size() > 0;
    QJsonObject inspection;
    const LNSTATUS status = NsfInspect(path, &inspection);
    // Said only if the read succeeded and the journal was there before and is gone now. The static
    // exists() looks at the disk again, where `journal` could answer from what it cached above.
    if (status == LNNOERROR && hadJournal && !QFileInfo::exists(journal.filePath()))
        std::fprintf(stderr,
                     "eml2nsf inspect: %s: a write left unfinished by a program that stopped "
                     "mid-write was undone; everything saved before it is kept\n",
                     qPrintable(path));
    if (status != LNNOERROR) {
        std::fprintf(stderr, "eml2nsf inspect: %s: %s\n", qPrintable(path),
                     LNGetErrorMessage(status));
        return cli::ExitAborted;
    }
    // Both forms are built from the same object, so the database is read once whichever is asked
    // for.
    if (json)
        std::fputs(QJsonDocument(inspection).toJson(QJsonDocument::Indented).constData(), stdout);
    else
        std::fputs(NsfInspectText(inspection).toUtf8().constData(), stdout);
    return cli::ExitOk;
}

const cli::CommandRegistration registration({QStringLiteral("inspect"),
                                             QStringLiteral("show what a database holds"),
                                             runInspect});

} // namespace
