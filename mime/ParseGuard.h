#pragma once

#include <QByteArrayView>

namespace mime {

/// @short Reads a message's structure ahead of the MIME parser, the way the parser will,
/// and finds where it must be cut so that parsing stays within the limits of MimeLimits.h.
///
/// Nesting thousands deep, a flood of empty parts or of header fields would otherwise cost
/// the parser time and memory far beyond the message's size. Cutting (rather than
/// rewriting) keeps the bytes as they are: everything before the cut parses as it would have.
class ParseGuard {
public:
    struct Result {
        qsizetype length = 0;   ///< bytes the parser may read, from the start of the buffer
        bool cut = false;       ///< a limit was reached
        const char *limit = ""; ///< which one, in words, when cut
    };

    /// `start` is where the message's header block begins (after any "From " line).
    static Result check(QByteArrayView message, qsizetype start);
};

} // namespace mime
