#pragma once

#include "core/RunNotifier.h"

#include <QString>

#include <cstdio>

/// @short Shows a folder listing on the command line: the grid's rows on standard
/// output, as an aligned table or as a JSON array, row by row as they come; the log
/// lines on standard error; the closing total after the rows.
class ListPrinter : public RunNotifier {
public:
    enum class Format { Table, Json };

    /// Widest text shown in a table column before it is cut with "…" (the file name,
    /// the last column, and the date are never cut; --json gives every value whole).
    static constexpr int kMaxColumnWidth = 40;
    /// Narrowest the To, From and Subject columns get on a narrow terminal.
    static constexpr int kMinColumnWidth = 8;
    /// Room kept for the file name when the columns are fitted to a width.
    static constexpr int kFileNameRoom = 16;

    /// `width`: columns of the terminal the table is fitted to; 0 for no limit. The
    /// subject is narrowed first, then To and From; a date is never cut.
    ListPrinter(Format format, FILE *out, FILE *err, int width = 0);

    void appendLog(const QString &line) override;
    void setProgressRange(qint64 low, qint64 high) override;
    void message(const QString &text, Icon icon = Icon::Information,
                 const QString &caption = {}) override;
    void addListRow(const MessageSummary &summary, qint64 rowIndex) override;

    /// Ends the output: the heading of a table without rows, the end of the JSON array.
    void finish();

private:
    /// One value as a JSON string. A byte of a file name that is not UTF-8 (kept as a
    /// lone surrogate, see FileNameCodec) is written as its \udcXX escape, which JSON
    /// readers keep (Python's surrogateescape gives the byte back).
    static QByteArray jsonString(const QString &text);
    /// Columns a text takes on a terminal (wide East Asian letters take two).
    static int displayWidth(const QString &text);

    void flushHeldLog();
    void printHeading();
    QByteArray cell(const QString &text, int width, bool alignRight = false, bool cut = true) const;
    void fitColumns();

    const Format m_format;
    FILE *const m_out;
    FILE *const m_err;
    QString m_heldLog; ///< last log line, not yet printed
    bool m_hasHeldLog = false;
    bool m_started = false; ///< heading or "[" printed
    qint64 m_rows = 0;
    int m_numberWidth = 5;
    const int m_width;
    int m_toWidth;
    int m_fromWidth;
    int m_subjectWidth;
};
