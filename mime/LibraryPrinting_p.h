#pragma once

// Private to mime/.

#include <QByteArray>

namespace mime::detail {

/// @short While one lives, what the C library's printf, puts and putchar would print on
/// this thread is kept here instead.
///
/// libytnef reports a damaged file with those calls, on standard output, where the
/// command line writes its log. Its words become the reason the file could not be read.
/// Other threads, and this one outside the scope, print as they always do.
class CapturedPrinting {
public:
    CapturedPrinting();
    ~CapturedPrinting();
    CapturedPrinting(const CapturedPrinting &) = delete;
    CapturedPrinting &operator=(const CapturedPrinting &) = delete;

    /// What was printed so far (at most about a kilobyte).
    QByteArray words() const;
};

} // namespace mime::detail
