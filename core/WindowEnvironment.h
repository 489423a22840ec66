#pragma once

#include <QtGlobal>

#include <cstring>

/// @short Whether the window can start here: an X or Wayland session, a Qt platform
/// named in the environment, or one named on the command line. Without one Qt would
/// abort with advice to reinstall, so both the program and the window say this instead.
namespace windowenv {

inline constexpr const char *kNoDisplay =
    "No display: the window needs a graphical session. The commands convert, list and "
    "inspect run without one: eml2nsf --help.\n";

inline bool displayAvailable(int argc, char **argv)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

} // namespace windowenv
