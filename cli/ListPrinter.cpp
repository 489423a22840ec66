/*
 * Prints the rows of a listing as a table or as one JSON array while they arrive, without
 * collecting them first. The first output writes the heading and settles the column widths, so
 * setProgressRange() must come before it. Log lines go to `err`, each held back until later output
 * so that message() can drop a repeat. The order is setProgressRange(), rows and log lines, the
 * closing message, then finish(), which releases a held line and closes the array.
 */
#include "cli/ListPrinter.h"

#include "store/LogText.h"

#include <QList>

#include <algorithm>

namespace {

struct Column {
    const char *heading;
    int width;
};
// S.No. takes the width of the largest number; the file name is last and never cut.
constexpr Column kAttachment{"Attachment", 10};
constexpr Column kTo{"To", 30};
constexpr Column kFrom{"From", 30};
constexpr Column kSubject{"Subject", ListPrinter::kMaxColumnWidth};
// Room for "Mon, 05 Mar 2011 09:07:04 +0900"; a longer date is shown whole all the same.
constexpr Column kDate{"Date/Time", 31};
constexpr const char *kFileNameHeading = "File name";
constexpr const char *kGap = "  ";

// East Asian scripts, fullwidth forms and pictographs, which terminals draw two cells wide.
// Halfwidth katakana, from U+FF61, lies outside the ranges and counts as one.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Combining marks sit on the character before them: "e" with U+0301 takes 1 cell in all, while two
// Chinese characters take 4.
int charWidth(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
        return 0;
    return isWide(c) ? 2 : 1;
}

/// Text for a table cell: on one line, and a lone surrogate (a file-name byte that is
/// not UTF-8) shown as U+FFFD, which a terminal can draw.
QString printable(const QString &text)
{
    QString line = LogText::oneLine(text);
    // Steps over a proper pair as one character, so only a surrogate without its partner is
    // replaced.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            line[i] = QChar::ReplacementCharacter;
    }
    return line;
}

} // namespace

ListPrinter::ListPrinter(Format format, FILE *out, FILE *err, int width)
    : m_format(format), m_out(out), m_err(err), m_width(width), m_toWidth(kTo.width),
      m_fromWidth(kFrom.width), m_subjectWidth(kSubject.width)
{
}

// Works out how many cells the terminal lacks and takes them from Subject, then from To and From.
// If all three reach kMinColumnWidth, the table stays wider than the terminal.
void ListPrinter::fitColumns()
{
    if (m_width <= 0)
        return;
    // Seven columns have six gaps: three stand between the fixed terms and `3 * gap` adds the
    // rest. A number column of 5 gives 58 cells plus kFileNameRoom.
    const int gap = int(qstrlen(kGap));
    const int fixed =
        m_numberWidth + gap + kAttachment.width + gap + kDate.width + gap + kFileNameRoom + 3 * gap;
    int spare = m_width - fixed - (m_toWidth + m_fromWidth + m_subjectWidth);
    if (spare >= 0)
        return;
    // The subject gives way first: it is the longest and the least needed to find a row.
    const int fromSubject = std::min(-spare, m_subjectWidth - kMinColumnWidth);
    m_subjectWidth -= fromSubject;
    spare += fromSubject;
    // Takes one cell at a time from the wider column, To on a tie: 30 and 30, short by 5, end as
    // 27 and 28 if the minimum allows it. The wider one is above the minimum whenever either is,
    // so neither falls below it.
    while (spare < 0 && (m_toWidth > kMinColumnWidth || m_fromWidth > kMinColumnWidth)) {
        int &wider = m_toWidth >= m_fromWidth ? m_toWidth : m_fromWidth;
        --wider;
        ++spare;
    }
}

int ListPrinter::displayWidth(const QString &text)
{
    int width = 0;
    for (char32_t c : text.toUcs4())
        width += charWidth(c);
    return width;
}

QByteArray ListPrinter::jsonString(const QString &text)
{
    QByteArray out("\"");
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            out += QStringView(text).mid(i, 2).toUtf8();
            ++i;
        } else if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u < 0x20 || c.isSurrogate()) {
            out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
        } else {
            out += QStringView(&c, 1).toUtf8();
        }
    }
    out += '"';
    return out;
}

QByteArray ListPrinter::cell(const QString &text, int width, bool alignRight, bool cut) const
{
    QString shown = printable(text);
    int used = displayWidth(shown);
    if (used > width && !cut)
        return shown.toUtf8(); // whole, past the column, rather than wrong
    if (used > width) {
        // Cut whole characters until the ellipsis fits.
        const QList<uint> ucs4 = shown.toUcs4();
        QString cut;
        used = 0;
        for (char32_t c : ucs4) {
            // Stops at width - 1 to leave a cell for the ellipsis. With width 10, six Chinese
            // characters (12 cells) are cut to four, 8 cells, since a fifth would make 10. The
            // ellipsis makes 9, and the padding below adds one space.
            const int w = charWidth(c);
            if (used + w > width - 1)
                break;
            cut += QString::fromUcs4(&c, 1);
            used += w;
        }
        shown = cut + QChar(0x2026);
        ++used;
    }
    const QString pad(width - used, QLatin1Char(' '));
    return (alignRight ? pad + shown : shown + pad).toUtf8();
}

void ListPrinter::flushHeldLog()
{
    if (!m_hasHeldLog)
        return;
    std::fprintf(m_err, "%s\n", printable(m_heldLog).toUtf8().constData());
    m_hasHeldLog = false;
}

void ListPrinter::appendLog(const QString &line)
{
    // Held back one step: the closing total is logged and then shown in a box, and on
    // a terminal it should appear once, after the rows.
    flushHeldLog();
    m_heldLog = line;
    m_hasHeldLog = true;
}

void ListPrinter::setProgressRange(qint64 low, qint64 high)
{
    (void)low;
    // Wide enough for the heading, 5 characters, and for the largest number: a `high` of 20000
    // gives 5, 1234567 gives 7.
    m_numberWidth = std::max<int>(int(qstrlen("S.No.")), int(QByteArray::number(high).size()));
}

void ListPrinter::printHeading()
{
    if (m_started)
        return;
    m_started = true;
    // No line break after the bracket: each row brings its own before it, and an empty list ends
    // as "[]".
    if (m_format == Format::Json) {
        std::fputs("[", m_out);
        return;
    }
    fitColumns();
    QByteArray line = cell(QStringLiteral("S.No."), m_numberWidth, true);
    line += kGap + cell(QLatin1String(kAttachment.heading), kAttachment.width);
    line += kGap + cell(QLatin1String(kTo.heading), m_toWidth);
    line += kGap + cell(QLatin1String(kFrom.heading), m_fromWidth);
    line += kGap + cell(QLatin1String(kSubject.heading), m_subjectWidth);
    line += kGap + cell(QLatin1String(kDate.heading), kDate.width);
    line += QByteArray(kGap) + kFileNameHeading;
    std::fprintf(m_out, "%s\n", line.constData());
}

void ListPrinter::addListRow(const MessageSummary &summary, qint64 rowIndex)
{
    flushHeldLog();
    printHeading();
    ++m_rows;
    const qint64 number = rowIndex + 1;
    if (m_format == Format::Json) {
        // The comma goes before each row but the first, since it is not known here whether another
        // row will follow.
        std::fprintf(m_out,
                     "%s\n  {\"sNo\": %lld, \"attachment\": %s, \"to\": %s, \"from\": %s, "
                     "\"subject\": %s, \"dateTime\": %s, \"fileName\": %s}",
                     m_rows > 1 ? "," : "", number, summary.bHasAttachment ? "true" : "false",
                     jsonString(summary.strTo).constData(), jsonString(summary.strFrom).constData(),
                     jsonString(summary.strSubject).constData(),
                     jsonString(summary.strDate).constData(),
                     jsonString(summary.strFileName).constData());
        return;
    }
    QByteArray line = cell(QString::number(number), m_numberWidth, true);
    line +=
        kGap + cell(summary.bHasAttachment ? QStringLiteral("Yes") : QString(), kAttachment.width);
    line += kGap + cell(summary.strTo, m_toWidth);
    line += kGap + cell(summary.strFrom, m_fromWidth);
    line += kGap + cell(summary.strSubject, m_subjectWidth);
    line += kGap + cell(summary.strDate, kDate.width, false, false);
    line += kGap + printable(summary.strFileName).toUtf8();
    std::fprintf(m_out, "%s\n", line.constData());
}

void ListPrinter::message(const QString &text, Icon icon, const QString &caption)
{
    (void)icon, (void)caption;
    // Only an exactly equal line is dropped. A different held line is printed first, which keeps
    // the order of the lines.
    if (m_hasHeldLog && m_heldLog == text)
        m_hasHeldLog = false; // the box repeats the line just logged: show it once
    flushHeldLog();
    if (m_format == Format::Json) {
        // Standard output stays one JSON document.
        std::fprintf(m_err, "%s\n", printable(text).toUtf8().constData());
        return;
    }
    // A listing without rows still gets its heading above the message.
    printHeading();
    std::fprintf(m_out, "%s\n", printable(text).toUtf8().constData());
}

void ListPrinter::finish()
{
    flushHeldLog();
    printHeading();
    if (m_format == Format::Json)
        std::fputs(m_rows > 0 ? "\n]\n" : "]\n", m_out);
    std::fflush(m_out);
    std::fflush(m_err);
}
