#include "cli/CommandRegistry.h"

#include <QString>

#include <csignal>
#include <cstdio>

namespace {
void printUsage(FILE *out)
{
    std::fprintf(out, "Usage: eml2nsf [COMMAND] [ARGS...]\n\n"
                      "Without a command the window starts.\n\nCommands:\n");
    for (const cli::Command &c : cli::commands()) {
        if (!c.name.isEmpty())
            std::fprintf(out, "  %-10s %s\n", qPrintable(c.name), qPrintable(c.summary));
    }
    std::fprintf(out, "\nRun 'eml2nsf COMMAND --help' for the options of a command.\n");
}
} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away (`| head`) must not end a conversion half-way: writes to
    // it fail instead, the output is dropped, and the work goes on.
    ::signal(SIGPIPE, SIG_IGN);

    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(stdout);
        return cli::ExitOk;
    }
    const cli::Command *command = cli::findCommand(name);
    if (!command) {
        if (name.isEmpty())
            std::fprintf(stderr, "eml2nsf: this build has no window; use a command.\n\n");
        else
            std::fprintf(stderr, "eml2nsf: unknown command '%s'\n\n", qPrintable(name));
        printUsage(stderr);
        return cli::ExitUsage;
    }
    return command->run(argc, argv);
}
