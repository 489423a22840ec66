#pragma once

#include "views/Utf16File.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// @short The message list report: an HTML page whose body is the grid's table, in
/// UTF-16 little-endian with the byte-order mark FF FE.
///
/// The table is written line by line with CR LF: "<TABLE BORDER=1>", a heading row of
/// "<TH>" cells, one "<TR>" of "<TD>" cells per row, "</TABLE>". Every text is escaped
/// ("&", "<", ">"), so a cell such as "R&D <draft>" reads as written in the browser, and
/// an empty cell is "&nbsp;" so the browser still draws its border.
class ListReportWriter {
public:
    using Result = FileWriteResult;

    /// The table text for `headings` and `rows` (each row one text per heading).
    static QString tableHtml(const QStringList &headings, const QList<QStringList> &rows);
    /// One cell's text as the table writes it.
    static QString cellHtml(const QString &text);
    /// The file's bytes: byte-order mark, then prefix, `table` and suffix in UTF-16LE.
    static QByteArray encode(const QString &table);

    /// Writes the report around `table` as the whole of `path` (writeWholeFile).
    [[nodiscard]] static Result writeFile(const QString &path, const QString &table,
                                          const outputtarget::Inputs &inputs = {});
};
