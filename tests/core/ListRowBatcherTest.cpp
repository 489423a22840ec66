// Rows of a listing reach the window in batches, in order, with the caption and progress
// of the last row shown, and never after a line that was written after them.

#include "core/ListRowBatcher.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace std::chrono_literals;

/// Records every call that reaches the window, one entry each.
class RecordingTarget : public RunNotifier {
public:
    void appendLog(const QString &line) override { calls << QStringLiteral("log ") + line; }
    void setCaption(const QString &text) override { calls << QStringLiteral("caption ") + text; }
    void setProgressPos(qint64 pos) override { calls << QStringLiteral("pos %1").arg(pos); }
    void message(const QString &text, Icon, const QString &) override
    {
        calls << QStringLiteral("box ") + text;
    }
    void addListRows(const std::vector<ListRow> &rows) override
    {
        QStringList subjects;
        for (const ListRow &row : rows)
            subjects << QStringLiteral("%1:%2").arg(row.rowIndex).arg(row.summary.strSubject);
        calls << QStringLiteral("rows ") + subjects.join(QLatin1Char(' '));
    }
    QStringList calls;
};

MessageSummary subject(const char *text)
{
    MessageSummary summary;
    summary.strSubject = QString::fromLatin1(text);
    return summary;
}

struct Fixture {
    RecordingTarget target;
    ListRowBatcher::Clock::time_point now{};
    ListRowBatcher batcher{target};
    Fixture()
    {
        batcher.setClock([this] { return now; });
    }
    /// One listed row as the listing job reports it.
    void row(qint64 index, const char *text)
    {
        batcher.setProgressPos(index);
        batcher.addListRow(subject(text), index);
        batcher.setCaption(QStringLiteral("Inbox [%1 / 9]").arg(index + 1));
    }
};

} // namespace

TEST(ListRowBatcher, FastRowsGoOutTogetherWithTheirCaptionAndInOrder)
{
    Fixture f;
    f.row(0, "a"); // the first row after a quiet spell goes out at once
    f.now += 10ms;
    f.row(1, "b");
    f.now += 10ms;
    f.row(2, "c");
    f.now += ListRowBatcher::kFlushInterval;
    f.row(3, "d");
    EXPECT_EQ(f.target.calls, (QStringList{"rows 0:a", "caption Inbox [1 / 9]", "pos 0",
                                           "rows 1:b 2:c 3:d", "caption Inbox [4 / 9]", "pos 3"}));
}

TEST(ListRowBatcher, PendingRowsGoOutBeforeAnyLineAndAtTheEnd)
{
    Fixture f;
    f.row(0, "a");
    f.target.calls.clear();
    f.row(1, "b");
    f.batcher.appendLog(QStringLiteral("Total number of email items: 2"));
    f.batcher.message(QStringLiteral("Total number of email items: 2"));
    f.row(2, "late");
    EXPECT_EQ(f.target.calls, (QStringList{"rows 1:b", "caption Inbox [2 / 9]", "pos 1",
                                           "log Total number of email items: 2",
                                           "box Total number of email items: 2"}));
    f.batcher.flush();
    EXPECT_EQ(f.target.calls.mid(5),
              (QStringList{"rows 2:late", "caption Inbox [3 / 9]", "pos 2"}));
}
