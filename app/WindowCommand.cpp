// The eml2nsf program without a command: the window. This file is compiled into the
// program itself (not into a library), so its registration is never dropped by the
// linker.

#include "app/AppSettings.h"
#include "app/CPellamyApp.h"
#include "app/IconLibrary.h"
#include "app/QtUserInterface.h"
#include "cli/CommandRegistry.h"
#include "views/COrvotekWebBrowser.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

/// Whether Qt will find a display: an X or Wayland session, a platform named in the
/// environment, or one named on the command line.
bool displayAvailable(int argc, char **argv)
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

int runWindow(int argc, char **argv)
{
    // Without a display Qt would abort with advice to reinstall; say what is wrong and
    // what runs without one.
    if (!displayAvailable(argc, argv)) {
        std::fputs(
            "No display: the window needs a graphical session. The commands convert, list and "
            "inspect run without one: eml2nsf --help.\n",
            stderr);
        return 2;
    }
    // The viewer's scheme must be known before the web engine starts with the application.
    COrvotekWebBrowser::RegisterSchemes();
    QApplication application(argc, argv);
    CPellamyApp::ConfigureApplication();

    QtUserInterface desktop;
    const std::unique_ptr<QSettings> settings = AppSettings::openUserStore();
    CPellamyApp app(desktop, *settings);
    return app.Run();
}

const cli::CommandRegistration registration({QString(), QStringLiteral("start the window"),
                                             runWindow});

} // namespace
