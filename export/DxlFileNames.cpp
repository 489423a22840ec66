#include "export/DxlFileNames.h"

namespace dxl {

namespace {
constexpr int kMaxStemChars = 80;
}

QString fileNameFor(int index, const QString &folder, int part)
{
    QString stem;
    for (const QChar c : folder) {
        if (c == QLatin1Char('\\'))
            stem += QLatin1Char('-');
        else if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                 c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('(') ||
                 c == QLatin1Char(')'))
            stem += c;
        else
            stem += QLatin1Char('_');
    }
    // No ".." anywhere, so that no tool reads a part of the name as a parent folder.
    while (stem.contains(QLatin1String("..")))
        stem.replace(QLatin1String(".."), QLatin1String("."));
    while (!stem.isEmpty() && (stem.front() == QLatin1Char('.') || stem.front().isSpace()))
        stem.remove(0, 1);
    stem = stem.left(kMaxStemChars);
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    stem = stem.trimmed();
    if (stem.isEmpty())
        stem = folder.isEmpty() ? QStringLiteral("no folder") : QStringLiteral("folder");
    QString name = QStringLiteral("%1-%2").arg(index, 3, 10, QLatin1Char('0')).arg(stem);
    if (part > 1)
        name += QStringLiteral("-%1").arg(part);
    return name + QStringLiteral(".dxl");
}

} // namespace dxl
