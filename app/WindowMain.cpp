// The window's program, eml2nsf-window. `eml2nsf` without a command starts it, so that
// the command line itself never loads the window's libraries (the embedded browser alone
// adds some 40 MB and a tenth of a second to every headless run).

#include "app/AppSettings.h"
#include "app/CPellamyApp.h"
#include "app/QtUserInterface.h"
#include "core/WindowEnvironment.h"
#include "views/COrvotekWebBrowser.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char **argv)
{
    if (!windowenv::displayAvailable(argc, argv)) {
        std::fputs(windowenv::kNoDisplay, stderr);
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
