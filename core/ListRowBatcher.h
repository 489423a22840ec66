#pragma once

#include "core/RunNotifier.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

/// @short Stands between a listing and the window: hands the rows over in batches, so
/// that a folder of many thousand messages costs the user-interface thread one call per
/// batch instead of several per row.
///
/// What the user sees stays as it would be row by row: rows in order, and the caption
/// and progress position that go with the last row shown. A row's report ends with its
/// caption: there the pending rows go out when nothing went out during the last
/// kFlushInterval (so a slow trickle of rows shows each at once); and everything
/// pending goes out before anything else passes through (a log line, a
/// message box, the progress bar's range), so every line still follows the rows it was
/// written after. Whatever is pending is handed over by flush() and by the destructor.
class ListRowBatcher : public RunNotifier {
public:
    using Clock = std::chrono::steady_clock;
    /// About three frames: rows appear smoothly, and the window keeps time to repaint.
    static constexpr std::chrono::milliseconds kFlushInterval{50};

    explicit ListRowBatcher(RunNotifier &target);
    ~ListRowBatcher() override;

    /// A clock of the test's own.
    void setClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

    /// Hands over whatever is pending.
    void flush();

    void addListRow(const MessageSummary &summary, qint64 rowIndex) override;
    void addListRows(const std::vector<ListRow> &rows) override;
    void setCaption(const QString &text) override;
    void setProgressPos(qint64 pos) override;

    void appendLog(const QString &line) override;
    void selectOutputTab(int index) override;
    void showPreview(const QString &url) override;
    void showProgress(bool visible) override;
    void setProgressRange(qint64 low, qint64 high) override;
    void startProgressTimer() override;
    void stopProgressTimer() override;
    void conversionProgress(qint64 done, qint64 total) override;
    void message(const QString &text, Icon icon = Icon::Information,
                 const QString &caption = {}) override;

private:
    void flushIfDue();

    RunNotifier &m_target;
    std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
    std::vector<ListRow> m_rows;
    std::optional<QString> m_caption;
    std::optional<qint64> m_progressPos;
    std::optional<Clock::time_point> m_lastFlush;
};
