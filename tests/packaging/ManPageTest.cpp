// The manual page names every command and every option the program's --help names, each
// option in its own command's block, so a new option or command cannot be left out of it.

#include "HelpText.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

#include <map>

namespace {

/// The page as a reader sees its words: escapes and font changes gone, comments dropped.
QStringList pageLines()
{
    const QString source = QString::fromUtf8(testsupport::readFile(QStringLiteral(MAN_PAGE)));
    EXPECT_FALSE(source.isEmpty()) << "cannot read " MAN_PAGE;
    static const QRegularExpression font(QStringLiteral("\\\\f(\\[[A-Z]*\\]|[BIRP])"));
    QStringList lines;
    for (QString line : source.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".\\\"")))
            continue;
        line.replace(QLatin1String("\\-"), QLatin1String("-")).remove(font);
        lines << line;
    }
    return lines;
}

/// The text of each `.SH` section, and of each `.SS` block of COMMANDS by its name.
struct Page {
    std::map<QString, QString> sections;
    std::map<QString, QString> commands;
};

Page readPage()
{
    Page page;
    QString *section = nullptr;
    QString *command = nullptr;
    for (const QString &line : pageLines()) {
        if (line.startsWith(QLatin1String(".SH "))) {
            section = &page.sections[line.mid(4).trimmed()];
            command = nullptr;
        } else if (line.startsWith(QLatin1String(".SS ")) &&
                   section == &page.sections[QStringLiteral("COMMANDS")]) {
            command = &page.commands[line.mid(4).trimmed()];
        }
        for (QString *text : {section, command}) {
            if (text)
                text->append(line + QLatin1Char('\n'));
        }
    }
    return page;
}

TEST(ManPageTest, HasABlockForEveryCommandAndNoOther)
{
    const Page page = readPage();
    QStringList documented;
    for (const auto &[name, text] : page.commands)
        documented << name;
    QStringList commands = helptext::commands();
    commands.sort();
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(documented, commands);
}

TEST(ManPageTest, NamesEveryOptionOfACommandInItsBlock)
{
    const Page page = readPage();
    for (const QString &command : helptext::commands()) {
        const auto block = page.commands.find(command);
        if (block == page.commands.end())
            continue; // reported by the test above
        const QStringList options = helptext::options(helptext::help(command));
        EXPECT_TRUE(options.contains(QStringLiteral("--help"))) << command.toStdString();
        for (const QString &option : options)
            EXPECT_TRUE(helptext::namesOption(block->second, option))
                << "eml2nsf " << command.toStdString() << " --help names " << option.toStdString()
                << ", the manual page's block of " << command.toStdString() << " does not";
    }
}

TEST(ManPageTest, NamesTheProgramsOwnOptions)
{
    const Page page = readPage();
    const QStringList options = helptext::options(helptext::help(QString()));
    ASSERT_TRUE(options.contains(QStringLiteral("--version")));
    for (const QString &option : options)
        EXPECT_TRUE(helptext::namesOption(page.sections.at(QStringLiteral("OPTIONS")), option))
            << option.toStdString();
}

} // namespace
