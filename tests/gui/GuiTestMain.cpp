// The GUI tests need a QApplication for the whole run; GoogleTest runs inside it. The
// event loop is never started: tests deliver events with processEvents and QTest waits.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
