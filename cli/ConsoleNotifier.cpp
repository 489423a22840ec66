/*
 * Shares one terminal line between log output and a progress bar. The overrides and the destructor
 * take m_lock before they touch the streams; it is not recursive, so printLine, drawBar and
 * clearBar expect it held and never lock it themselves. A log line erases the bar, prints itself
 * and has the bar drawn again below, from the counts conversionProgress last stored.
 */
#include "cli/ConsoleNotifier.h"

#include "convert/ConversionRun.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kBarCells = 24;

int terminalWidth(FILE *out)
{
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Reached when the output is no terminal or reports zero columns.
    return kDefaultWidth;
}

QString duration(qint64 seconds)
{
    // 3725 seconds give 1:02:05, 125 seconds give 2:05.
    if (seconds >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60,
                                 seconds % 60);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

} // namespace

ConsoleNotifier::ConsoleNotifier(FILE *out, FILE *messages, bool progressBar)
    : m_out(out), m_messages(messages), m_progressBar(progressBar)
{
    m_clock.start();
}

ConsoleNotifier::~ConsoleNotifier()
{
    std::lock_guard guard(m_lock);
    clearBar();
    std::fflush(m_out);
}

QString ConsoleNotifier::progressText(qint64 done, qint64 total, qint64 elapsedMs, int width)
{
    // A total below done is raised to done, which keeps filled within kBarCells and the count of
    // dots from going negative.
    const qint64 shownTotal = std::max(total, done);
    const int filled = shownTotal > 0 ? int(done * kBarCells / shownTotal) : 0;
    QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(kBarCells - filled, QLatin1Char('.')) + QLatin1Char(']');
    text += QStringLiteral("  %1/%2").arg(done).arg(shownTotal);
    // Both must be positive, since the rate is a divisor below. 500 of 2000 after 10000 ms is 50
    // msg/s, and the other 1500 take 30 s: "0:30 left".
    if (elapsedMs > 0 && done > 0) {
        const double rate = double(done) * 1000.0 / double(elapsedMs);
        text += QStringLiteral("  %1 msg/s").arg(qint64(rate + 0.5));
        text += QStringLiteral("  %1 left")
                    .arg(duration(qint64(double(shownTotal - done) / rate + 0.5)));
    }
    if (width > 1 && text.size() >= width)
        text.truncate(width - 1); // never wrap: a wrapped bar cannot be redrawn in place
    return text;
}

void ConsoleNotifier::printLine(const QString &line, bool onTerminal)
{
    const QByteArray bytes = line.toUtf8();
    if (m_logFile) {
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_logFile);
        std::fputc('\n', m_logFile);
        std::fflush(m_logFile);
    }
    if (!onTerminal)
        return;
    // The line starts where the bar stood; a short one would leave the bar's tail showing.
    clearBar();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_out);
    std::fputc('\n', m_out);
    if (m_progressBar && m_total > 0)
        drawBar();
    // Each line as it happens, as the window shows it: a script reading the output
    // (or a person tailing a log file) sees progress, and a killed run loses no line.
    std::fflush(m_out);
}

void ConsoleNotifier::appendLog(const QString &line)
{
    std::lock_guard guard(m_lock);
    printLine(line, true);
}

void ConsoleNotifier::appendDetailLog(const QString &line)
{
    std::lock_guard guard(m_lock);
    printLine(line, m_verbose);
}

void ConsoleNotifier::message(const QString &text, Icon, const QString &)
{
    // The run's closing boxes say again what its last log lines said.
    if (text.startsWith(QLatin1String(ConversionRun::kCompletedMessage)) ||
        text.startsWith(QLatin1String(ConversionRun::kStoppedMessage)))
        return;
    std::lock_guard guard(m_lock);
    // Both streams may be the same terminal, so the erasing must be flushed before the text is
    // written. The bar returns with the next log line or progress call.
    clearBar();
    std::fflush(m_out);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_messages);
    std::fputc('\n', m_messages);
    std::fflush(m_messages);
}

void ConsoleNotifier::showProgress(bool visible)
{
    std::lock_guard guard(m_lock);
    if (!visible) {
        clearBar();
        // With a zero total, printLine no longer redraws the bar.
        m_total = 0;
        std::fflush(m_out);
    }
}

void ConsoleNotifier::conversionProgress(qint64 done, qint64 total)
{
    std::lock_guard guard(m_lock);
    // Stored even when no redraw follows, so the next log line draws the bar with current counts.
    m_done = done;
    m_total = total;
    if (!m_progressBar)
        return;
    const qint64 now = m_clock.elapsed();
    if (m_progressStartMs < 0)
        m_progressStartMs = now; // the rate counts from the first message, not from the scan
    // After a draw at 1000 ms, a call at 1060 is dropped and one at 1100 draws. The last message
    // is exempt, so the bar ends full.
    if (m_lastDrawMs >= 0 && now - m_lastDrawMs < kRedrawIntervalMs && done < total)
        return;
    m_lastDrawMs = now;
    drawBar();
}

void ConsoleNotifier::drawBar()
{
    // The carriage return overwrites the old bar in place, and the closing escape clears what a
    // longer one left behind.
    const QByteArray bytes =
        ("\r" +
         progressText(m_done, m_total, m_clock.elapsed() - std::max<qint64>(m_progressStartMs, 0),
                      terminalWidth(m_out)) +
         "\x1b[K")
            .toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_out);
    std::fflush(m_out);
    m_barShown = true;
}

void ConsoleNotifier::clearBar()
{
    // Keeps escape codes out of an output that never had a bar, such as a pipe.
    if (!m_barShown)
        return;
    std::fputs("\r\x1b[K", m_out);
    m_barShown = false;
}
