#include "views/Utf16File.h"

#include "store/ReplacingFile.h"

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

FileWriteResult writeWholeFile(const QString &path, const QByteArray &bytes,
                               const outputtarget::Inputs &inputs)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("no file name"));
    // Never over a message, a database, a link or a device; and the old file stays as it
    // was until the new one is whole.
    if (const QString why = outputtarget::refusal(path, outputtarget::Kind::File, inputs);
        !why.isEmpty())
        return {false, QStringLiteral("%1 %2.").arg(path, why).left(kMaxErrorText)};
    if (const QString error = writeReplacingFile(path, bytes); !error.isEmpty())
        return failure(path, error);
    return {true, {}};
}
