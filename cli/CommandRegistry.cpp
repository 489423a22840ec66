/*
 * Keeps the commands in a map by name, so a second registration under the same name replaces the
 * first and commands() returns them in name order.
 */
#include "cli/CommandRegistry.h"

#include <map>

namespace cli {
namespace {
std::map<QString, Command> &registry()
{
    // Being local, the map is built on first use, whatever order the static registrations run in.
    static std::map<QString, Command> commands; // built before main from static registrations
    return commands;
}
} // namespace

void registerCommand(Command command)
{
    registry()[command.name] = std::move(command);
}

const Command *findCommand(const QString &name)
{
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

QList<Command> commands()
{
    QList<Command> list;
    for (const auto &[name, command] : registry())
        list.append(command);
    return list;
}

} // namespace cli
