#pragma once

#include <QString>

#include <functional>

/// What one measured phase did.
struct PhaseFigures {
    qint64 messages = 0;   ///< messages handled
    qint64 bytes = 0;      ///< bytes of the message files handled
    double seconds = 0;    ///< wall-clock time of the phase's work
    double cpuSeconds = 0; ///< user + system time of the phase's process
    qint64 peakRssKib = 0; ///< largest resident set of the phase's process
    bool ok = false;       ///< the phase ran to its end
    QString note;          ///< what went wrong, or a remark for the table
};

/// @short Runs one phase in a child process of its own, so that the peak memory
/// (ru_maxrss) and the CPU time measured are the phase's alone, and one phase's caches or
/// leaks cannot colour the next. The parent starts no thread before forking.
class ForkedPhase {
public:
    /// `body` runs in the child and fills messages, bytes, seconds, ok and note; the
    /// rest is measured from outside.
    static PhaseFigures run(const std::function<PhaseFigures()> &body);
};
