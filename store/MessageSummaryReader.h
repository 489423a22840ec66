#pragma once

#include "core/MessageSummary.h"

#include <QByteArray>

#include <memory>

/// @short Whatever turns the bytes of one message file into its grid row. The listing
/// reads files and hands their bytes to a reader; the conversion engine is the reader
/// the program uses.
///
/// A reader may keep working state, so one reader serves one thread; a listing that
/// parses on several threads asks for a fresh reader for each further thread.
class MessageSummaryReader {
public:
    virtual ~MessageSummaryReader() = default;

    /// The summary of one whole message; strFileName is left empty.
    virtual MessageSummary ReadSummary(const QByteArray &bytes) = 0;
    /// A new reader that gives the same summaries, for another thread.
    virtual std::unique_ptr<MessageSummaryReader> newReader() const = 0;
};
