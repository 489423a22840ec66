// The GUI tests need a QApplication for the whole run; GoogleTest runs inside it. The
// event loop is never started: tests deliver events with processEvents and QTest waits.
// Leaving exec() would also shut the web engine down for every later test.

#include "views/COrvotekWebBrowser.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Before the application: the web engine reads its schemes once, at start.
    COrvotekWebBrowser::RegisterSchemes();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
