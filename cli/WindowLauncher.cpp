// eml2nsf without a command: the window. It is a program of its own beside this one
// (eml2nsf-window), started in this process's place, so that the commands never load the
// window's libraries.

#include "cli/CommandRegistry.h"
#include "core/WindowEnvironment.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr const char *kWindowProgram = "eml2nsf-window";

/// The folder of this program's own file, ending in "/".
QByteArray programFolder()
{
    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), size_t(path.size() - 1));
    if (length <= 0)
        return "./";
    path.truncate(length);
    return path.left(path.lastIndexOf('/') + 1);
}

int runWindow(int argc, char **argv)
{
    (void)argc;
    if (!windowenv::displayAvailable(argc, argv)) {
        std::fputs(windowenv::kNoDisplay, stderr);
        return cli::ExitUsage;
    }
    const QByteArray window = programFolder() + kWindowProgram;
    ::execv(window.constData(), argv);
    // Only reached when the window's program could not be started.
    if (errno == ENOENT) {
        // The command line is packaged without the window, for servers.
        std::fprintf(stderr,
                     "eml2nsf: the window is not installed (no %s): install the package "
                     "eml2nsf-window for it. The commands run without it: eml2nsf --help.\n",
                     window.constData());
        return cli::ExitUsage;
    }
    std::fprintf(stderr,
                 "eml2nsf: the window (%s) could not be started: %s. The commands run without "
                 "it: eml2nsf --help.\n",
                 window.constData(), std::strerror(errno));
    return cli::ExitUsage;
}

const cli::CommandRegistration registration({QString(), QStringLiteral("start the window"),
                                             runWindow});

} // namespace
