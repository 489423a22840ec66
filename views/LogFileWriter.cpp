#include "views/LogFileWriter.h"

#include "res/StringTable.h"

#include <QFile>
#include <QtEndian>

namespace {
/// Longest failure text shown to the user.
constexpr qsizetype kMaxErrorText = 1024;

void appendUtf16Le(QByteArray &out, const QString &text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char *p = out.data() + start;
    for (const QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), p);
        p += 2;
    }
}

LogFileWriter::Result failure(const QString &path, const QString &reason)
{
    return {false, QStringLiteral("%1: %2").arg(path, reason).left(kMaxErrorText)};
}
} // namespace

QByteArray LogFileWriter::encode(const QStringList &lines)
{
    QByteArray out;
    if (lines.isEmpty())
        return out;
    const QString lineEnd = QStringLiteral("\r\n");
    appendUtf16Le(out, QString::fromLatin1(strings::kLogFileHeader) + lineEnd + lineEnd);
    for (const QString &line : lines)
        appendUtf16Le(out, line + lineEnd);
    return out;
}

LogFileWriter::Result LogFileWriter::writeFile(const QString &path, const QStringList &lines)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("no file name"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(path, file.errorString());
    const QByteArray bytes = encode(lines);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString writeError = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        return failure(path, written ? file.errorString() : writeError);
    return {true, {}};
}
