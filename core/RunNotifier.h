#pragma once

#include "core/MessageSummary.h"

#include <QString>

#include <vector>

/// @short How a long operation reports to whoever shows it: the window (blocking calls
/// onto the user-interface thread, named after the window messages they stand for) or
/// the command line (standard output and a terminal progress bar).
///
/// Every call returns only when its effect is done, so a worker may reuse its text at
/// once, and lines appear in the order the senders ran.
class RunNotifier {
public:
    enum class Icon { None, Information, Question };

    virtual ~RunNotifier() = default;

    /// WM_APPEND_LOG (1207): one log line, as composed by its sender.
    virtual void appendLog(const QString &line) = 0;
    /// A routine line of a run (a folder begun, a message saved): logged like any other
    /// line by default; a terminal may leave these out unless asked for them, so that
    /// what went wrong is not lost among thousands of lines.
    virtual void appendDetailLog(const QString &line) { appendLog(line); }

    /// A line of a run's batch of lines (appendLogLines): routine or not, as above.
    struct LogLine {
        QString text;
        bool detail = false;
    };
    /// Several lines in order, handed over at once (the lines of a committed batch of
    /// memos); returns when all are logged. The window takes them in one hand-over: one
    /// per line cost the run a wait for the user-interface thread per message, which on
    /// a busy machine is a wait for a processor as well.
    virtual void appendLogLines(const std::vector<LogLine> &lines)
    {
        for (const LogLine &line : lines) {
            if (line.detail)
                appendDetailLog(line.text);
            else
                appendLog(line.text);
        }
    }
    /// WM_SET_CAPTION (1205).
    virtual void setCaption(const QString &text) { (void)text; }
    /// WM_SELECT_OUTPUT_TAB (1203).
    virtual void selectOutputTab(int index) { (void)index; }
    /// WM_SHOW_PREVIEW (1206).
    virtual void showPreview(const QString &url) { (void)url; }

    /// Progress bar: visibility, range, position; and the 100 ms animation timer.
    virtual void showProgress(bool visible) { (void)visible; }
    virtual void setProgressRange(qint64 low, qint64 high) { (void)low, (void)high; }
    virtual void setProgressPos(qint64 pos) { (void)pos; }
    virtual void startProgressTimer() {}
    virtual void stopProgressTimer() {}
    /// Determinate progress of a conversion (files done of files known so far), for a
    /// terminal progress bar; the window animates its bar with the timer instead.
    virtual void conversionProgress(qint64 done, qint64 total) { (void)done, (void)total; }

    /// A message box with OK; `caption` empty means the application title.
    virtual void message(const QString &text, Icon icon = Icon::Information,
                         const QString &caption = {}) = 0;

    /// One grid row of a listing: the message's summary and its 0-based row index.
    struct ListRow {
        MessageSummary summary;
        qint64 rowIndex = 0;
    };

    /// The listing job hands over one grid row; returns when it is shown.
    virtual void addListRow(const MessageSummary &summary, qint64 rowIndex)
    {
        (void)summary, (void)rowIndex;
    }
    /// Several rows in order, shown at once; returns when they are shown.
    virtual void addListRows(const std::vector<ListRow> &rows)
    {
        for (const ListRow &row : rows)
            addListRow(row.summary, row.rowIndex);
    }
};
