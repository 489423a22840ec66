// The bash completion, run in a plain bash as bash-completion would run it: the commands,
// each command's options as its --help names them, and the argument an option takes.

#include "HelpText.h"

#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

/// What Tab offers after `eml2nsf LINE` (a LINE ending in a blank starts a new word), in
/// the folder `folder`, sorted.
QStringList complete(const QString &line, const QString &folder = QDir::tempPath())
{
    // The same split a shell makes, for lines of plain words.
    const char *script = R"(
        source "$1"
        read -ra words <<< "eml2nsf $2"
        [[ $2 == *" " || -z $2 ]] && words+=("")
        COMP_WORDS=("${words[@]}")
        COMP_CWORD=$((${#words[@]} - 1))
        _eml2nsf eml2nsf "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}"
    )";
    QProcess bash;
    bash.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), QFileInfo(testsupport::programPath()).path() +
                                           QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("--norc"), QStringLiteral("-c"), QString::fromLatin1(script),
                QStringLiteral("_"), QStringLiteral(COMPLETION_SCRIPT), line});
    EXPECT_TRUE(bash.waitForFinished(60000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

TEST(CompletionTest, OffersTheCommandsOfHelp)
{
    QStringList commands = helptext::commands() << QStringLiteral("help");
    commands.sort();
    EXPECT_EQ(complete(QString()), commands);
    EXPECT_EQ(complete(QStringLiteral("con")), QStringList{QStringLiteral("convert")});
    EXPECT_EQ(complete(QStringLiteral("help v")), QStringList{QStringLiteral("verify")});
    EXPECT_EQ(complete(QStringLiteral("--v")), QStringList{QStringLiteral("--version")});
}

TEST(CompletionTest, OffersEveryLongOptionACommandsHelpNames)
{
    for (const QString &command : helptext::commands()) {
        QStringList longOptions;
        for (const QString &option : helptext::options(helptext::help(command))) {
            if (option.startsWith(QLatin1String("--")))
                longOptions << option;
        }
        longOptions.sort();
        EXPECT_EQ(complete(command + QStringLiteral(" --")), longOptions) << command.toStdString();
    }
}

struct ArgumentCase {
    const char *name;
    const char *line;
    QStringList offered;
};

class OptionArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(OptionArgumentTest, CompletesWhatTheOptionTakes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *file : {"archive.nsf", "OLD.NSF", "notes.txt"})
        testsupport::writeFile(dir.filePath(QString::fromLatin1(file)), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Mail")));
    EXPECT_EQ(complete(QString::fromLatin1(GetParam().line), dir.path()), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Completion, OptionArgumentTest,
    ::testing::Values(
        // Databases, and folders to reach one in.
        ArgumentCase{"into_databases", "convert Mail --into ", {"Mail", "OLD.NSF", "archive.nsf"}},
        ArgumentCase{"out_folders", "convert Mail --out ", {"Mail"}},
        ArgumentCase{
            "log_any_file", "convert Mail --log ", {"Mail", "OLD.NSF", "archive.nsf", "notes.txt"}},
        // --html takes no argument in convert, a report file in verify.
        ArgumentCase{"flag_then_options", "convert Mail --html --i", {"--into"}},
        ArgumentCase{"verify_report_file", "verify Mail archive.nsf --html n", {"notes.txt"}},
        ArgumentCase{"source_folder_or_file", "list M", {"Mail"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
