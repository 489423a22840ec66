/*
 * Converts text to UTF-16LE bytes and writes whole files, returning failures as a flag with a
 * text.
 */
#include "views/Utf16File.h"

#include <QFile>
#include <QtEndian>

namespace {
/// Longest failure text shown to the user.
constexpr qsizetype kMaxErrorText = 1024;

FileWriteResult failure(const QString &path, const QString &reason)
{
    // Passing both values to one arg call keeps a "%2" inside the path from being replaced.
    return {false, QStringLiteral("%1: %2").arg(path, reason).left(kMaxErrorText)};
}
} // namespace

void appendUtf16Le(QByteArray &out, const QString &text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    // Taken after the resize, which may move the buffer.
    char *p = out.data() + start;
    for (const QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), p);
        p += 2;
    }
}

QByteArray utf16LeWithMark(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    appendUtf16Le(out, text);
    return out;
}

FileWriteResult writeWholeFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("no file name"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(path, file.errorString());
    // The flush pushes buffered bytes out now, so a late write failure still counts.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // Saved before close, which can reset the error text.
    const QString writeError = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        return failure(path, written ? file.errorString() : writeError);
    return {true, {}};
}
