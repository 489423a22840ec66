#pragma once

#include <QStringList>

#include <functional>

/// @short The sub-commands of eml2nsf. Each command's source file registers itself
/// with a static CommandRegistration, so adding a command touches no shared switch.
namespace cli {

/// Exit codes shared by every command.
enum ExitCode {
    ExitOk = 0,
    ExitAborted = 1,
    ExitUsage = 2,
    ExitIncomplete = 3, ///< a conversion ended, but not every message found is stored
};

struct Command {
    QString name;    ///< as typed; empty for the no-argument entry (the window)
    QString summary; ///< one line for the general help
    /// Runs the command with argv as given (argv[0] is the program).
    std::function<int(int argc, char **argv)> run;
};

void registerCommand(Command command);
const Command *findCommand(const QString &name);
QList<Command> commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command) { registerCommand(std::move(command)); }
};

} // namespace cli
