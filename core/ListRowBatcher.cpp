#include "core/ListRowBatcher.h"

ListRowBatcher::ListRowBatcher(RunNotifier &target) : m_target(target) {}

ListRowBatcher::~ListRowBatcher()
{
    flush();
}

void ListRowBatcher::flush()
{
    if (!m_rows.empty()) {
        m_target.addListRows(m_rows);
        m_rows.clear();
    }
    if (m_caption) {
        m_target.setCaption(*m_caption);
        m_caption.reset();
    }
    if (m_progressPos) {
        m_target.setProgressPos(*m_progressPos);
        m_progressPos.reset();
    }
    m_lastFlush = m_now();
}

void ListRowBatcher::flushIfDue()
{
    // A row after a quiet spell goes out at once; a fast stream of rows goes out at most
    // once per interval.
    if (!m_lastFlush || m_now() - *m_lastFlush >= kFlushInterval)
        flush();
}

void ListRowBatcher::addListRow(const MessageSummary &summary, qint64 rowIndex)
{
    m_rows.push_back(ListRow{summary, rowIndex}); // its caption follows, and decides
}

void ListRowBatcher::addListRows(const std::vector<ListRow> &rows)
{
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    flushIfDue();
}

// The caption and the position describe the rows shown: they wait with the rows. The
// caption ends the report of a row, so that is where a batch may go out.
void ListRowBatcher::setCaption(const QString &text)
{
    m_caption = text;
    flushIfDue();
}

void ListRowBatcher::setProgressPos(qint64 pos)
{
    m_progressPos = pos;
}

void ListRowBatcher::appendLog(const QString &line)
{
    flush();
    m_target.appendLog(line);
}

void ListRowBatcher::selectOutputTab(int index)
{
    flush();
    m_target.selectOutputTab(index);
}

void ListRowBatcher::showPreview(const QString &url)
{
    flush();
    m_target.showPreview(url);
}

void ListRowBatcher::showProgress(bool visible)
{
    flush();
    m_target.showProgress(visible);
}

void ListRowBatcher::setProgressRange(qint64 low, qint64 high)
{
    flush();
    m_target.setProgressRange(low, high);
}

void ListRowBatcher::startProgressTimer()
{
    flush();
    m_target.startProgressTimer();
}

void ListRowBatcher::stopProgressTimer()
{
    flush();
    m_target.stopProgressTimer();
}

void ListRowBatcher::conversionProgress(qint64 done, qint64 total)
{
    flush();
    m_target.conversionProgress(done, total);
}

void ListRowBatcher::message(const QString &text, Icon icon, const QString &caption)
{
    flush();
    m_target.message(text, icon, caption);
}
