/*
 * Builds the saved log in memory as UTF-16 little-endian text with CR LF line ends, then hands the
 * bytes to writeWholeFile.
 */
#include "views/LogFileWriter.h"

#include "res/StringTable.h"
#include "views/Utf16File.h"

QByteArray LogFileWriter::encode(const QStringList &lines)
{
    QByteArray out;
    // No lines give no bytes at all, not even the header.
    if (lines.isEmpty())
        return out;
    const QString lineEnd = QStringLiteral("\r\n");
    appendUtf16Le(out, QString::fromLatin1(strings::kLogFileHeader) + lineEnd + lineEnd);
    for (const QString &line : lines)
        appendUtf16Le(out, line + lineEnd);
    return out;
}

LogFileWriter::Result LogFileWriter::writeFile(const QString &path, const QStringList &lines,
                                               const outputtarget::Inputs &inputs)
{
    return writeWholeFile(path, encode(lines), inputs);
}
