#pragma once

#include "core/RunNotifier.h"

#include <QElapsedTimer>

#include <cstdio>
#include <mutex>

/// @short Reports a run on a terminal: every log line on its own line of `out`, the
/// texts the window shows in message boxes on `messages`, and, when the output is a
/// terminal, a one-line progress bar with the count, the rate and the time left,
/// redrawn below the log lines.
///
/// Quiet unless verbose: routine lines (appendDetailLog: a folder begun, a message
/// saved) stay off the terminal, so every warning and failure can be seen; a log file,
/// when set, gets every line in UTF-8, which is the window's log. A box that only
/// repeats the closing lines just logged ("Saving process completed.", "... stopped.
/// Saved ...") is not printed, so each line shows once.
class ConsoleNotifier : public RunNotifier {
public:
    /// `progressBar`: draw the bar (only sensible when `out` is a terminal).
    ConsoleNotifier(FILE *out, FILE *messages, bool progressBar);
    ~ConsoleNotifier() override;

    /// Routine lines on `out` too.
    void setVerbose(bool verbose) { m_verbose = verbose; }
    /// Every line also into `file` (not owned; flushed line by line). Null: none.
    void setLogFile(FILE *file) { m_logFile = file; }

    void appendLog(const QString &line) override;
    void appendDetailLog(const QString &line) override;
    void message(const QString &text, Icon icon = Icon::Information,
                 const QString &caption = {}) override;
    void conversionProgress(qint64 done, qint64 total) override;
    void showProgress(bool visible) override;

    /// The bar's text for a moment of the run, e.g.
    /// "[#########...........]  1234/20000  2150 msg/s  0:08 left".
    static QString progressText(qint64 done, qint64 total, qint64 elapsedMs, int width);

private:
    void printLine(const QString &line, bool onTerminal);
    void drawBar();
    void clearBar();

    static constexpr qint64 kRedrawIntervalMs = 100;

    FILE *m_out;
    FILE *m_messages;
    const bool m_progressBar;
    bool m_verbose = false;
    FILE *m_logFile = nullptr;
    std::mutex m_lock; // lines may come from the run and from the Ctrl-C watcher
    QElapsedTimer m_clock;
    qint64 m_done = 0;
    qint64 m_total = 0;
    qint64 m_lastDrawMs = -1;
    qint64 m_progressStartMs = -1;
    bool m_barShown = false;
};
