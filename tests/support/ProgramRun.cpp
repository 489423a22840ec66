/*
 * Starts the built eml2nsf binary, blocks until it ends and returns its exit code and both output
 * streams.
 */
#include "support/ProgramRun.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

QString programPath()
{
    return QStringLiteral(EML2NSF_BINARY_DIR "/bin/eml2nsf");
}

QStringList ProgramOutput::lines() const
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ProgramOutput runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(programPath(), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    ProgramOutput r;
    // QProcess gives no meaningful exit code after a crash, so a crashed run is reported as -1.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace testsupport
