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
            std::fprintf(out, "  %-11s %s\n", qPrintable(c.name), qPrintable(c.summary));
    }
    std::fprintf(out, "\nRun 'eml2nsf help COMMAND' (or 'eml2nsf COMMAND --help') for the options\n"
                      "of a command, 'eml2nsf --version' for the version.\n");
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
    if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
        std::printf("eml2nsf %s\n", EML2NSF_VERSION);
        return cli::ExitOk;
    }
    if (name == QLatin1String("help")) {
        // "help COMMAND" is "COMMAND --help".
        if (argc < 3) {
            printUsage(stdout);
            return cli::ExitOk;
        }
        const QString topic = QString::fromLocal8Bit(argv[2]);
        const cli::Command *command = topic.isEmpty() ? nullptr : cli::findCommand(topic);
        if (!command) {
            std::fprintf(stderr, "eml2nsf help: no command '%s'\nRun 'eml2nsf --help'.\n",
                         qPrintable(topic));
            return cli::ExitUsage;
        }
        char help[] = "--help";
        char *helpArgv[] = {argv[0], argv[2], help, nullptr};
        return command->run(3, helpArgv);
    }
    const cli::Command *command = cli::findCommand(name);
    if (!command) {
        // No command name starts the window (WindowLauncher), so only a wrong name is left.
        std::fprintf(stderr, "eml2nsf: unknown command '%s'\nRun 'eml2nsf --help'.\n",
                     qPrintable(name));
        return cli::ExitUsage;
    }
    return command->run(argc, argv);
}
