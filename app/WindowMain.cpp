// The window's program, eml2nsf-window. `eml2nsf` without a command starts it, so that
// the command line itself never loads the window's libraries (the embedded browser alone
// adds some 40 MB and a tenth of a second to every headless run).

#include "app/AppSettings.h"
#include "app/CPellamyApp.h"
#include "app/QtUserInterface.h"
#include "convert/ConversionRun.h"
#include "core/ProgramFiles.h"
#include "core/WindowEnvironment.h"
#include "res/StringTable.h"
#include "views/COrvotekWebBrowser.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

/// A shipped file that is missing shows only when the user reaches for it (Save, Help);
/// whoever starts the window from a shell or a package check hears of it at once.
void reportMissingShippedFiles()
{
    for (const char *name : {ConversionRun::kTemplateFileName, strings::kHelpFileName,
                             AppSettings::kWelcomePageFileName}) {
        const QString fileName = QString::fromLatin1(name);
        if (QFileInfo(programfiles::locate(fileName)).isFile())
            continue;
        std::fprintf(stderr, "eml2nsf-window: %s is missing (looked in %s)\n", name,
                     qPrintable(programfiles::searchFolders().join(QStringLiteral(", "))));
    }
}

} // namespace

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
    reportMissingShippedFiles();

    QtUserInterface desktop;
    const std::unique_ptr<QSettings> settings = AppSettings::openUserStore();
    CPellamyApp app(desktop, *settings);
    return app.Run();
}
