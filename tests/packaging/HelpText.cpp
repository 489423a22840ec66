/*
 * Runs the program with --help and picks the command names and option spellings out of the text it
 * prints, so that callers compare with what the program says.
 */
#include "HelpText.h"

#include "support/ProgramRun.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace helptext {

QString help(const QString &command)
{
    QStringList arguments;
    if (!command.isEmpty())
        arguments << command;
    arguments << QStringLiteral("--help");
    const testsupport::ProgramOutput r = testsupport::runProgram(arguments);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QStringList commands()
{
    const QString text = help(QString());
    const qsizetype start = text.indexOf(QLatin1String("\nCommands:\n"));
    EXPECT_GE(start, 0) << text.toStdString();
    QStringList names;
    static const QRegularExpression line(QStringLiteral("^  ([a-z][a-z0-9-]*) "));
    // The text starts at the newline before "Commands:", so the split gives an empty string, the
    // heading, then the first command; mid(2) drops the first two. An empty line ends the list.
    for (const QString &l : text.mid(start).split(QLatin1Char('\n')).mid(2)) {
        if (l.isEmpty())
            break;
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

QStringList options(const QString &help)
{
    // The look-arounds refuse a match that touches a word character or hyphen, so "-i" is not
    // found inside "--into".
    static const QRegularExpression option(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\\w-])"));
    QStringList found;
    for (const QRegularExpressionMatch &m : option.globalMatch(help)) {
        if (!found.contains(m.captured(1)))
            found << m.captured(1);
    }
    return found;
}

bool namesOption(const QString &text, const QString &option)
{
    const QRegularExpression whole(QStringLiteral("(?<![\\w-])") +
                                   QRegularExpression::escape(option) +
                                   QStringLiteral("(?![\\w-])"));
    return whole.match(text).hasMatch();
}

} // namespace helptext
