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

namespace {

int runWindow(int argc, char **argv)
{
    // The viewer's scheme must be known before the web engine starts with the application.
    COrvotekWebBrowser::RegisterSchemes();
    QApplication application(argc, argv);
    CPellamyApp::ConfigureApplication();

    QtUserInterface desktop;
    const std::unique_ptr<QSettings> settings = AppSettings::openUserStore();
    CPellamyApp app(desktop, *settings);
    return app.Run();
}

const cli::CommandRegistration registration({QString(), QStringLiteral("start the window"), runWindow});

} // namespace
