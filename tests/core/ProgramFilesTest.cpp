// Where a program finds the files it ships with: beside itself in a build, in
// ../share/eml2nsf/ when installed, under whatever prefix or root it was unpacked into.

#include "core/ProgramFiles.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

struct LocateCase {
    const char *name;
    QStringList present; ///< files made, relative to a prefix
    const char *found;   ///< what locate gives, relative to the same prefix
};

class ProgramFilesTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(ProgramFilesTest, LooksBesideTheProgramThenInItsShareFolder)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    for (const QString &file : GetParam().present)
        testsupport::writeFile(prefix.filePath(file), "x");
    EXPECT_EQ(
        programfiles::locate(QStringLiteral("sample.nsf"), prefix.filePath(QStringLiteral("bin"))),
        prefix.filePath(QString::fromLatin1(GetParam().found)));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ProgramFilesTest,
    ::testing::Values(
        LocateCase{"build_folder", {"bin/sample.nsf"}, "bin/sample.nsf"},
        LocateCase{"installed", {"share/eml2nsf/sample.nsf"}, "share/eml2nsf/sample.nsf"},
        // A build's own file wins over an installed copy, so a build runs what it built.
        LocateCase{"both", {"bin/sample.nsf", "share/eml2nsf/sample.nsf"}, "bin/sample.nsf"},
        // Missing: the path beside the program, for the message that names it.
        LocateCase{"missing", {}, "bin/sample.nsf"},
        // Another file of that name elsewhere in share/ is not ours.
        LocateCase{"other_package", {"share/sample.nsf"}, "bin/sample.nsf"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
