/*
 * Turns headings and rows into an HTML table, wraps it in the report's prefix and suffix, and
 * writes the encoded page. The table stays a QString until encode, so the caller can build it
 * separately from the writing.
 */
#include "views/ListReportWriter.h"

#include "res/StringTable.h"

namespace {
const QString kLineEnd = QStringLiteral("\r\n");

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // One pass over the source text means the "&" of an inserted entity is never escaped again:
    // "<b" becomes "&lt;b", not "&amp;lt;b".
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
    // The entity must bypass escaped(), which would turn it into the visible text "&amp;nbsp;".
    // Only a cell of length zero gets it; one holding just blanks keeps them.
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
    // The mark goes before the prefix, so it is the first two bytes of the file.
    return utf16LeWithMark(QString::fromLatin1(strings::kReportPrefix) + table +
                           QString::fromLatin1(strings::kReportSuffix));
}

ListReportWriter::Result ListReportWriter::writeFile(const QString &path, const QString &table,
                                                     const outputtarget::Inputs &inputs)
{
    return writeWholeFile(path, encode(table), inputs); // built whole first: one write
}
