#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// @short The eml2nsf program the build made, run as a user would run it.
namespace testsupport {

/// Its path beside the other programs of the build.
QString programPath();

struct ProgramOutput {
    int exitCode = -1; ///< -1 when it did not exit normally
    QByteArray out;
    QString err;
    /// The standard output's lines, empty ones left out.
    QStringList lines() const;
};

/// Runs it with these arguments and waits for it (two minutes at most).
ProgramOutput runProgram(const QStringList &arguments);

} // namespace testsupport
