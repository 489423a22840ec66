#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable failures for Qt values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace testsupport {

/// Path of a fixture under tests/data.
QString dataPath(const QString &relative);
/// Path of a file of the real-world corpus.
QString corpusPath(const QString &relative);
/// Whole file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);
/// Writes bytes, creating parent folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
/// For QProcess::setChildProcessModifier: the program it starts cannot read past file
/// modes even when the tests run as root (the two capabilities leave its bounding set).
void dropFileModeOverride();
/// Removes a folder tree by its names' bytes. QTemporaryDir cannot remove a file whose
/// name is not valid UTF-8, so a test that makes one leaves it behind in /tmp without this.
void removeTree(const QString &path);

} // namespace testsupport
