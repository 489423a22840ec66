#include "views/ListReportWriter.h"

#include "res/StringTable.h"

#include <QFile>
#include <QtEndian>

namespace {
/// Longest failure text shown to the user.
constexpr qsizetype kMaxErrorText = 1024;

const QString kLineEnd = QStringLiteral("\r\n");

ListReportWriter::Result failure(const QString &path, const QString &reason)
{
    return {false, QStringLiteral("%1: %2").arg(path, reason).left(kMaxErrorText)};
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}
} // namespace

QString ListReportWriter::cellHtml(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("&nbsp;") : escaped(text);
}

QString ListReportWriter::tableHtml(const QStringList &headings, const QList<QStringList> &rows)
{
    QString out = QStringLiteral("<TABLE BORDER=1>") + kLineEnd;
    out += QStringLiteral(" <TR>") + kLineEnd;
    for (const QString &heading : headings)
        out += QStringLiteral("  <TH>") + escaped(heading) + QStringLiteral("</TH>") + kLineEnd;
    out += QStringLiteral("</TR>") + kLineEnd;
    for (const QStringList &row : rows) {
        out += QStringLiteral(" <TR>") + kLineEnd;
        for (const QString &cell : row)
            out += QStringLiteral("  <TD>") + cellHtml(cell) + QStringLiteral("</TD>") + kLineEnd;
        out += QStringLiteral(" </TR>") + kLineEnd;
    }
    out += QStringLiteral("</TABLE>") + kLineEnd;
    return out;
}

QByteArray ListReportWriter::encode(const QString &table)
{
    const QString text = QString::fromLatin1(strings::kReportPrefix) + table +
                         QString::fromLatin1(strings::kReportSuffix);
    QByteArray out(2 + text.size() * 2, Qt::Uninitialized);
    char *p = out.data();
    *p++ = '\xFF';
    *p++ = '\xFE';
    for (const QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), p);
        p += 2;
    }
    return out;
}

ListReportWriter::Result ListReportWriter::writeFile(const QString &path, const QString &table)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("no file name"));
    const QByteArray bytes = encode(table); // built whole first: one write after opening
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(path, file.errorString());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString writeError = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        return failure(path, written ? file.errorString() : writeError);
    return {true, {}};
}
